// The SQLite storage engine of the embedded document store: one database file (WAL) holding the
// documents, their field index, a change log that other processes' live queries read (found cheaply
// through SQLite's data_version), and the pending trigger work of each store instance, whose
// liveness a lock file beside the database shows.
#pragma once

#include "docstore/storage_engine.h"

#include <memory>

namespace norvind::docstore {

// Opens (creating) the database; throws FirebaseException "unavailable" when it cannot.
std::unique_ptr<StorageEngine> openSqliteEngine(const QString &databaseFile);

// How often other processes' writes are looked for while something listens.
constexpr int kSqlitePollIntervalMs = 20;

} // namespace norvind::docstore
