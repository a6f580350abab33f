// Numbered schema steps of the server's own tables.
#include "schema.h"

#include <array>
#include <vector>

namespace norvind::server {

namespace {

// Step n brings version n-1 to n. Steps are only ever appended.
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
    };
    return all;
}

// Any constant shared by every instance: the lock that serialises their schema steps.
constexpr qint64 kSchemaLock = 0x4e6f7276; // "Norv"

} // namespace

void migrateServerTables(firebase::postgres::Connection &db)
{
    db.transaction([&db] {
        db.exec("SELECT pg_advisory_xact_lock($1)", { kSchemaLock });
        db.exec("CREATE TABLE IF NOT EXISTS server_schema(version INTEGER NOT NULL)");
        const firebase::postgres::Result current = db.exec("SELECT version FROM server_schema");
        qint64 version = current.rows() ? current.int64(0, 0) : 0;
        if (!current.rows())
            db.exec("INSERT INTO server_schema(version) VALUES(0)");
        for (; version < qint64(steps().size()); ++version) {
            for (const char *statement : steps().at(size_t(version)))
                db.exec(statement);
            db.exec("UPDATE server_schema SET version = $1", { version + 1 });
        }
        return true;
    });
}

} // namespace norvind::server
