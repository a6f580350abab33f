// The one dictionary-database client, made from "SUPABASE_URL" and "SUPABASE_ANON_KEY" of ".env".
#pragma once

#include <supabase/supabase_client.h>

#include <QString>
#include <qcoro/qcorotask.h>

namespace norvind::app {

class SupabaseConfig {
public:
    // Throws when a key is missing or no client can be made; relative file addresses are resolved
    // against the project folder.
    static QCoro::Task<> initialize(const QString &projectFolder);
    // The client; throws std::logic_error before initialize().
    static supabase::SupabaseClient &client();
    // Replaces the client (tests).
    static void setClient(std::unique_ptr<supabase::SupabaseClient> client);
};

} // namespace norvind::app
