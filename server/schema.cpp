// Numbered schema steps of the server's own tables.
#include "schema.h"

#include <docstore/postgres/postgres_schema.h>

#include <vector>

namespace norvind::server {

namespace {

// Each step's statements. Steps are only ever appended.
const std::vector<std::vector<const char *>> &steps()
{
    static const std::vector<std::vector<const char *>> all {
        {
            "CREATE TABLE server_users("
            " uid TEXT PRIMARY KEY, email TEXT NOT NULL DEFAULT '', email_verified BOOLEAN NOT NULL DEFAULT "
            "false,"
            " display_name TEXT NOT NULL DEFAULT '', photo_url TEXT NOT NULL DEFAULT '',"
            " created_at BIGINT NOT NULL, last_sign_in_at BIGINT NOT NULL,"
            " custom_claims TEXT NOT NULL DEFAULT '{}')",
            "CREATE INDEX server_users_email ON server_users(lower(email))",
            "CREATE TABLE server_provider_links("
            " provider_id TEXT NOT NULL, provider_uid TEXT NOT NULL,"
            " uid TEXT NOT NULL REFERENCES server_users(uid) ON DELETE CASCADE,"
            " email TEXT NOT NULL DEFAULT '', display_name TEXT NOT NULL DEFAULT '',"
            " photo_url TEXT NOT NULL DEFAULT '', linked_at BIGINT NOT NULL DEFAULT 0,"
            " PRIMARY KEY(provider_id, provider_uid))",
            "CREATE INDEX server_provider_links_uid ON server_provider_links(uid)",
            "CREATE TABLE server_refresh_tokens("
            " digest TEXT PRIMARY KEY, uid TEXT NOT NULL REFERENCES server_users(uid) ON DELETE CASCADE,"
            " created_at BIGINT NOT NULL)",
            "CREATE INDEX server_refresh_tokens_uid ON server_refresh_tokens(uid)",
            // Objects are stored whole in a row; kept uncompressed out of line, so a ranged read
            // fetches only the chunks it needs.
            "CREATE TABLE server_objects("
            " path TEXT PRIMARY KEY, data BYTEA NOT NULL, size BIGINT NOT NULL, content_type TEXT NOT NULL,"
            " owner TEXT NOT NULL, download_token TEXT NOT NULL, updated_at BIGINT NOT NULL)",
            "ALTER TABLE server_objects ALTER COLUMN data SET STORAGE EXTERNAL",
        },
        {
            // The bytes move to files of a shared folder (the store moves the rows' own bytes out).
            "ALTER TABLE server_objects ADD COLUMN file TEXT, ALTER COLUMN data DROP NOT NULL",
        },
        {
            // A refresh token belongs to one sign-in (its session, named in its ID tokens), is
            // replaced at each use and dies after a time unused. A token from before sessions is its
            // own session, and counts as used at the upgrade (its uses were not recorded).
            "ALTER TABLE server_refresh_tokens ADD COLUMN session_id TEXT NOT NULL DEFAULT '',"
            " ADD COLUMN last_used_at BIGINT NOT NULL DEFAULT 0, ADD COLUMN replaced_at BIGINT",
            "UPDATE server_refresh_tokens SET session_id = substr(digest, 1, 32),"
            " last_used_at = (extract(epoch FROM now()) * 1000)::bigint",
            "CREATE INDEX server_refresh_tokens_session ON server_refresh_tokens(session_id)",
            // ID tokens refused before they expire: those of a subject ("uid:<uid>" or
            // "sid:<session>") issued before valid_after (seconds), until expires_at (ms), when no
            // token it refuses is valid any more.
            "CREATE TABLE server_token_revocations(subject TEXT PRIMARY KEY, valid_after BIGINT NOT NULL,"
            " expires_at BIGINT NOT NULL)",
        },
    };
    return all;
}

// Servers before the one migration table counted their steps in "server_schema".
void adoptServerSchema(docstore::postgres::Connection &db)
{
    if (!docstore::postgres::tableExists(db, "server_schema"))
        return;
    db.execScript("INSERT INTO schema_migrations(part, version)"
                  " SELECT 'server', generate_series(1, version) FROM server_schema;"
                  "DROP TABLE server_schema");
}

} // namespace

void migrateServerTables(docstore::postgres::Connection &db)
{
    std::vector<docstore::postgres::SchemaStep> numbered;
    for (const std::vector<const char *> &statements : steps())
        numbered.emplace_back([&statements](docstore::postgres::Connection &on) {
            for (const char *statement : statements)
                on.exec(statement);
        });
    docstore::postgres::migrate(db, QStringLiteral("server"), numbered, adoptServerSchema);
}

} // namespace norvind::server
