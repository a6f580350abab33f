// The embedded dictionary database client: table reads and remote procedures over one read-only
// SQLite file. Disk work runs on the client's own worker thread; callers resume on their thread.
#pragma once

#include <sqlite/sqlite.h>
#include <supabase/procedure_registry.h>
#include <supabase/supabase_client.h>

#include <QThreadPool>

#include <functional>
#include <utility>

struct sqlite3;

namespace norvind::supabase {

class EmbeddedClient : public SupabaseClient {
public:
    // Opens the file and checks that it is a whole database holding tables; DatabaseError otherwise.
    // Requests run on the client's worker thread.
    EmbeddedClient(QString databasePath, const ProcedureRegistry &registry);
    ~EmbeddedClient() override;
    EmbeddedClient(const EmbeddedClient &) = delete;
    EmbeddedClient &operator=(const EmbeddedClient &) = delete;

    QCoro::Task<Rows> select(TableQuery query) override;
    // Fails with DatabaseError for a name the registry does not hold.
    QCoro::Task<Rows> rpc(QString function, QVariantMap arguments) override;
    // The whole batch in one job on the worker thread, resumed once.
    QCoro::Task<QList<RpcResult>> rpcBatch(QList<RpcCall> calls) override;

    // The statement and bound values of a table read; an empty statement means no row can match
    // (an empty row range). Throws std::invalid_argument for a table or column that is not a plain name.
    static std::pair<QString, QVariantList> selectStatement(const TableQuery &query);

private:
    QCoro::Task<Rows> run(std::function<Rows(sqlite3 *)> work);
    Procedure procedure(const QString &function) const; // throws DatabaseError for an unknown name
    static sqlite::Connection openChecked(const QString &path);

    QString path_;
    const ProcedureRegistry &registry_;
    QThreadPool worker_;
    sqlite::Connection db_;
};

} // namespace norvind::supabase
