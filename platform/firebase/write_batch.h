// Writes committed together in one transaction, as the hosted SDK's batch: all of them or, when one
// fails (a refused rule, "already-exists", "not-found", bad data), none. Each write's triggers run
// after the commit. The batch has the rights of the store handle it was made from: a client's
// writes each pass the access rule, the backend's (FirebaseFirestore::admin()) bypass it.
#pragma once

#include "firebase/firestore.h"
#include "firebase/store_hooks.h"

#include <QList>

namespace norvind::firebase {

class WriteBatch {
public:
    static constexpr qsizetype kMaxWrites = 500;

    explicit WriteBatch(const FirebaseFirestore &store);

    WriteBatch &set(const DocumentReference &ref, DocumentData data, SetOptions options = {});
    WriteBatch &update(const DocumentReference &ref, DocumentData data);
    WriteBatch &create(const DocumentReference &ref, DocumentData data);
    WriteBatch &remove(const DocumentReference &ref);
    qsizetype size() const { return writes_.size(); }
    // Commits the writes; an empty batch commits nothing. At most kMaxWrites writes, every reference
    // of the batch's own store ("invalid-argument" otherwise).
    QCoro::Task<void> commit() const;

private:
    WriteBatch &add(const DocumentReference &ref, WriteKind kind, DocumentData data);
    std::shared_ptr<FirestoreBackend> backend_;
    bool privileged_ = false;
    QList<WriteRequest> writes_;
    bool foreignReference_ = false;
};

} // namespace norvind::firebase
