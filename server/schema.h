// The server's own tables (users, provider links, refresh tokens, stored objects): the database's
// "server" part, created and upgraded by numbered steps (docstore/postgres/postgres_schema.h).
#pragma once

#include <docstore/postgres/postgres_connection.h>

namespace norvind::server {

void migrateServerTables(docstore::postgres::Connection &db);

} // namespace norvind::server
