// The batch of writes: collected here, committed by the store in one transaction.
#include "firebase/write_batch.h"

#include "firebase/firestore_backend.h"

namespace norvind::firebase {

namespace {

// Every argument by value: the batch may go before the commit ends.
QCoro::Task<void> commitWrites(std::shared_ptr<FirestoreBackend> backend, RequestContext context,
    QList<WriteRequest> writes, std::optional<FirebaseException> refusal)
{
    // The refusal is thrown inside the coroutine, so the caller meets it when awaiting the task,
    // as with a backend failure, and not as a throw from commit() itself.
    if (refusal)
        throw *refusal;
    // Named awaits (GCC 12): docs/ARCHITECTURE.md.
    QCoro::Task<QList<WriteOutcome>> task = backend->commitBatch(std::move(context), std::move(writes));
    // The per-write outcomes are discarded; only success or the backend's exception reaches the
    // caller.
    co_await task;
}

} // namespace

// The store's backend and privilege are read once here; every later commit uses these copies.
WriteBatch::WriteBatch(const FirebaseFirestore &store)
    : backend_(store.backend())
    , privileged_(store.isPrivileged())
{
    // A store without a backend is refused when the batch is made, not at commit.
    if (!backend_)
        throw FirebaseException(
            QStringLiteral("failed-precondition"), QStringLiteral("the batch has no store"));
}

WriteBatch &WriteBatch::add(const DocumentReference &ref, WriteKind kind, DocumentData data)
{
    // A reference of another store is only flagged and still appended, so chained calls go on; the
    // error is raised at commit.
    if (FirestoreAccess::backendOf(ref) != backend_)
        foreignReference_ = true;
    writes_.append(WriteRequest { kind, ref.path(), std::move(data) });
    return *this;
}

WriteBatch &WriteBatch::set(const DocumentReference &ref, DocumentData data, SetOptions options)
{
    // With the merge option the write is WriteKind::Merge, otherwise a plain Set.
    return add(ref, options.merge ? WriteKind::Merge : WriteKind::Set, std::move(data));
}

WriteBatch &WriteBatch::update(const DocumentReference &ref, DocumentData data)
{
    return add(ref, WriteKind::Update, std::move(data));
}

WriteBatch &WriteBatch::create(const DocumentReference &ref, DocumentData data)
{
    return add(ref, WriteKind::Create, std::move(data));
}

WriteBatch &WriteBatch::remove(const DocumentReference &ref)
{
    // A delete carries empty document data.
    return add(ref, WriteKind::Delete, {});
}

QCoro::Task<void> WriteBatch::commit() const
{
    std::optional<FirebaseException> refusal;
    // The foreign-reference check comes first: 501 writes with a foreign reference report the
    // foreign reference, not the count.
    if (foreignReference_)
        refusal = FirebaseException(QStringLiteral("invalid-argument"),
            QStringLiteral("a batch writes only documents of its own store"));
    else if (writes_.size() > kMaxWrites)
        refusal = FirebaseException(QStringLiteral("invalid-argument"),
            QStringLiteral("a batch holds at most %1 writes").arg(kMaxWrites));
    // A privileged context carries no caller; a client context records the current caller, whose
    // writes then pass the access rule.
    RequestContext context;
    context.privileged = privileged_;
    if (!privileged_)
        context.caller = currentCaller();
    // writes_ is copied, so adding to the batch or committing it again after this call does not
    // touch this commit.
    return commitWrites(backend_, std::move(context), writes_, std::move(refusal));
}

} // namespace norvind::firebase
