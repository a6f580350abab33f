// Numbered schema steps of the parts of one PostgreSQL database (the document store's "documents", the
// server's own tables), recorded in one table, "schema_migrations" (part, version): a newer program
// brings an older database up to date at start, and instances starting together take turns.
#pragma once

#include "docstore/postgres/postgres_connection.h"

#include <functional>
#include <vector>

namespace norvind::docstore::postgres {

// Step n brings version n-1 of a part to n. Steps are only ever appended.
using SchemaStep = std::function<void(Connection &)>;

// Runs the part's steps not yet recorded, each once and in order, in one transaction with their
// records. adopt, when given, runs first in that transaction (the table exists and the lock is held),
// to record the versions of a part an older program kept elsewhere. Throws FirebaseException
// "unavailable" when the database holds a newer version of the part than steps knows.
void migrate(
    Connection &db, const QString &part, const std::vector<SchemaStep> &steps, const SchemaStep &adopt = {});

// Whether the table exists in the connection's schema.
bool tableExists(Connection &db, const char *table);

} // namespace norvind::docstore::postgres
