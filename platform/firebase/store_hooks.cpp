// Installation of access rules and triggers into a store, and the request helpers rules use.
#include "firebase/store_hooks.h"

#include "firebase/firestore_backend.h"

#include <QSet>

namespace norvind::firebase {

QStringList AccessRequest::changedFields() const
{
    QSet<QString> keys;
    for (auto it = resource.cbegin(); it != resource.cend(); ++it)
        keys.insert(it.key());
    for (auto it = data.cbegin(); it != data.cend(); ++it)
        keys.insert(it.key());
    QStringList changed;
    for (const QString &key : std::as_const(keys))
        if (resource.contains(key) != data.contains(key) || resource.value(key) != data.value(key))
            changed.append(key);
    changed.sort();
    return changed;
}

void setAccessRule(const FirebaseFirestore &store, AccessRule rule)
{
    if (!store.backend())
        throw FirebaseException(QStringLiteral("failed-precondition"), QStringLiteral("no store"));
    store.backend()->setAccessRule(std::move(rule));
}

void addTrigger(const FirebaseFirestore &store, const QString &pattern, Trigger trigger)
{
    if (!store.backend())
        throw FirebaseException(QStringLiteral("failed-precondition"), QStringLiteral("no store"));
    store.backend()->addTrigger(pattern, std::move(trigger));
}

void addTransactionTrigger(const FirebaseFirestore &store, const QString &pattern, TransactionTrigger trigger)
{
    if (!store.backend())
        throw FirebaseException(QStringLiteral("failed-precondition"), QStringLiteral("no store"));
    store.backend()->addTransactionTrigger(pattern, std::move(trigger));
}

QCoro::Task<void> waitForTriggers(const FirebaseFirestore &store)
{
    // A copy on purpose: it keeps the backend alive while the coroutine waits.
    // NOLINTNEXTLINE(performance-unnecessary-copy-initialization)
    std::shared_ptr<FirestoreBackend> backend = store.backend();
    if (backend) {
        QCoro::Task<void> task = backend->waitForTriggers();
        co_await task;
    }
}

} // namespace norvind::firebase
