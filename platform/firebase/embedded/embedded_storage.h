// The embedded object storage: objects are files under a folder of the data folder, one bucket per
// folder in the process. Object paths are turned into file paths segment by segment with every
// character that could escape the folder or confuse a file system percent-encoded, so user text
// names a file inside it and nowhere else; download addresses are file: URLs. Copies run on a
// worker thread.
#pragma once

#include "firebase/storage.h"

#include <memory>

namespace norvind::firebase {

class EmbeddedStorage {
public:
    // The bucket kept in a folder, shared by every caller in this process.
    static std::shared_ptr<StorageBackend> open(const QString &folder);
    // Makes it the bucket behind the clients' embedded addresses (FirebaseStorage::instance() and
    // openEmbedded); the program's wiring and the tests' set-ups call it before they open a bucket.
    static void install();
};

} // namespace norvind::firebase
