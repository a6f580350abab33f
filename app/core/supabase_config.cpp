#include "core/supabase_config.h"

#include "core/env.h"

#include <stdexcept>

namespace norvind::app {

namespace {
std::unique_ptr<supabase::SupabaseClient> g_client;
}

QCoro::Task<> SupabaseConfig::initialize(const QString &projectFolder)
{
    const QString url = Env::require(QStringLiteral("SUPABASE_URL"));
    if (!Env::isLoaded())
        throw std::logic_error("the env map is not loaded");
    const QString key = Env::require(QStringLiteral("SUPABASE_ANON_KEY"));
    g_client = supabase::createClient(url, key, projectFolder);
    co_return;
}

supabase::SupabaseClient &SupabaseConfig::client()
{
    if (!g_client)
        throw std::logic_error("the dictionary database client is not initialised");
    return *g_client;
}

void SupabaseConfig::setClient(std::unique_ptr<supabase::SupabaseClient> client)
{
    g_client = std::move(client);
}

} // namespace norvind::app
