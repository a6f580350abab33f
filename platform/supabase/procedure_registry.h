// The remote procedures of the embedded database: a name maps to a C++ function over the
// database connection and the named arguments, answering rows. Backends install theirs at start-up.
#pragma once

#include <supabase/supabase_client.h>

#include <QHash>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <mutex>
#include <optional>

struct sqlite3;

namespace norvind::supabase {

using Procedure = std::function<Rows(sqlite3 *db, const QVariantMap &arguments)>;

class ProcedureRegistry {
public:
    // The registry every embedded client made by createClient() consults.
    static ProcedureRegistry &instance();

    // Adds or replaces a procedure. Procedures run on the client's worker thread.
    void add(const QString &name, Procedure procedure);
    std::optional<Procedure> find(const QString &name) const;

private:
    mutable std::mutex mutex_;
    QHash<QString, Procedure> procedures_;
};

} // namespace norvind::supabase
