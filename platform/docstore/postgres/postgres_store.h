// The document store over PostgreSQL, for norvind-server and the tests: the same core as the
// embedded store (rules, triggers, listeners, query semantics) with a PostgreSQL engine. Several
// processes may share one database: writes lock the documents they change, counters stay exact, a
// write wakes the listeners of every process (LISTEN/NOTIFY), and the schema is created and upgraded
// by numbered migrations (table schema_migrations). While the server is unreachable requests fail
// with "unavailable"; the store reconnects and its listeners resume with a fresh result.
#pragma once

#include "docstore/document_store.h"

#include <memory>

namespace norvind::docstore {

// How long one statement of the store may run before the database cancels it.
constexpr int kDefaultStatementTimeoutMs = 5000;

// Connects (libpq connection string or URI) and brings the schema up to date. connections further
// sessions run writes and one-off reads side by side (each commit waits for the disk; concurrent
// ones share the wait); the first session follows the changes for the listeners. A statement that
// runs longer than statementTimeoutMs (0: no limit) is cancelled and its request fails with
// "deadline-exceeded"; the session goes on serving. Throws FirebaseException "unavailable" when the
// database cannot be reached or its schema is newer than this program knows.
std::shared_ptr<DocumentStore> openPostgresStore(
    const QString &conninfo, int connections = 0, int statementTimeoutMs = kDefaultStatementTimeoutMs);

// The schema version this program creates and upgrades to.
int postgresSchemaVersion();

} // namespace norvind::docstore
