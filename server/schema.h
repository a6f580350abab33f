// The server's own tables (users, provider links, refresh tokens, stored objects), created and
// upgraded by numbered steps recorded in "server_schema": a newer server brings an older database
// up to date at start, and instances starting together take turns (an advisory lock).
#pragma once

#include <firebase/postgres/postgres_connection.h>

namespace norvind::server {

void migrateServerTables(firebase::postgres::Connection &db);

} // namespace norvind::server
