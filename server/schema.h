// The server's own tables (users, provider links, refresh tokens, stored objects), created and
// upgraded by numbered steps recorded in "server_schema": a newer server brings an older database
// up to date at start, and instances starting together take turns (an advisory lock).
#pragma once

#include "pg.h"

namespace norvind::server {

void migrateServerTables(PgConnection &db);

} // namespace norvind::server
