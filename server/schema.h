// The server's own tables (users, provider links, refresh tokens, stored objects): the database's
// "server" part, created and upgraded by numbered steps (firebase/postgres/postgres_schema.h).
#pragma once

#include <firebase/postgres/postgres_connection.h>

namespace norvind::server {

void migrateServerTables(firebase::postgres::Connection &db);

} // namespace norvind::server
