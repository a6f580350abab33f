// The embedded document store: the store's core (document_store.h) over the SQLite engine, one
// database file in the data folder, shared by every handle of this process that opens that file.
#pragma once

#include "docstore/document_store.h"

#include <memory>

namespace norvind::docstore {

class EmbeddedFirestore {
public:
    static constexpr const char *kFileName = FirebaseFirestore::kEmbeddedFileName;

    // The store of a database file, shared by every caller in this process. Throws
    // FirebaseException "unavailable" when the database cannot be opened.
    static std::shared_ptr<DocumentStore> open(const QString &databaseFile);
    // Makes it the store behind the clients' embedded addresses (FirebaseFirestore::instance() and
    // openEmbedded); the program's wiring and the tests' set-ups call it before they open a store.
    static void install();
};

} // namespace norvind::docstore
