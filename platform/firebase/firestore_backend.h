// The operations a document store implementation provides to the client classes of firestore.h.
// Requests carry the caller captured on the thread that made them; privileged requests (backend
// code) bypass the access rule.
#pragma once

#include "firebase/firestore.h"
#include "firebase/identity.h"
#include "firebase/store_hooks.h"

#include <QMetaType>
#include <QObject>
#include <qcoro/qcorotask.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace norvind::firebase {

struct RawDocument {
    QString path;
    bool exists = false;
    DocumentData data;
    bool operator==(const RawDocument &) const = default;
};

struct QuerySpec {
    QString collection;
    QList<Query::Filter> filters;
    std::optional<Query::Order> order;
    std::optional<qint64> limit;
    std::optional<RawDocument> startAfter;
    bool operator==(const QuerySpec &) const = default;
};

struct RequestContext {
    std::optional<CallerIdentity> caller;
    bool privileged = false;
    // Set once no one waits for the answer any more (the client's connection closed): a read not
    // yet started is then not run, and fails with "cancelled".
    std::shared_ptr<const std::atomic<bool>> abandoned;
    // Whom a listener's query runs count against (its caller, or the client's address), where the
    // store lets each run a few at once; empty: not counted.
    QString turnsOf;
};

// What a stored write changed; before and after are none for a missing document.
struct WriteOutcome {
    std::optional<DocumentData> before;
    std::optional<DocumentData> after;
};

using QueryCallback = std::function<void(const QList<RawDocument> &)>;
using DocumentCallback = std::function<void(const RawDocument &)>;
using ErrorCallback = std::function<void(const FirebaseException &)>;

class FirestoreBackend {
public:
    virtual ~FirestoreBackend() = default;
    virtual QCoro::Task<RawDocument> getDocument(RequestContext context, QString path) = 0;
    virtual QCoro::Task<QList<RawDocument>> runQuery(RequestContext context, QuerySpec query) = 0;
    virtual QCoro::Task<qint64> countQuery(RequestContext context, QuerySpec query) = 0;
    virtual QCoro::Task<WriteOutcome> write(RequestContext context, WriteRequest request) = 0;
    // Commits the writes in one transaction (all or none), each checked by the access rule unless
    // privileged; their triggers run after the commit. A store that cannot answers "unimplemented".
    virtual QCoro::Task<QList<WriteOutcome>> commitBatch(RequestContext context, QList<WriteRequest> writes);
    // Starts listening; callbacks run on the context object's thread. Returns the listener id.
    virtual quint64 listenQuery(RequestContext context, QuerySpec query, QObject *receiver,
        QueryCallback onNext, ErrorCallback onError)
        = 0;
    virtual quint64 listenDocument(RequestContext context, QString path, QObject *receiver,
        DocumentCallback onNext, ErrorCallback onError)
        = 0;
    virtual void removeListener(quint64 id) = 0;
    virtual bool isListenerActive(quint64 id) const = 0;

    virtual void setAccessRule(AccessRule rule) = 0;
    virtual void addTrigger(QString pattern, Trigger trigger) = 0;
    // A store that cannot run them in its transactions answers "unimplemented".
    virtual void addTransactionTrigger(QString pattern, TransactionTrigger trigger);
    virtual QCoro::Task<void> waitForTriggers() = 0;
    // Stops the store's threads, in order, and lets go of its rule, triggers and listeners (which
    // may hold handles of the store itself); later requests fail with "unavailable". Called before
    // the process ends; closing again does nothing.
    virtual void close() { }
};

// Builds the client objects around a backend (the classes keep their fields private).
class FirestoreAccess {
public:
    static FirebaseFirestore store(std::shared_ptr<FirestoreBackend> backend, bool privileged);
    static DocumentReference document(
        const std::shared_ptr<FirestoreBackend> &backend, bool privileged, QString path);
    static CollectionReference collection(
        const std::shared_ptr<FirestoreBackend> &backend, bool privileged, QString path);
    static DocumentSnapshot snapshot(
        const std::shared_ptr<FirestoreBackend> &backend, bool privileged, const RawDocument &raw);
    static QuerySnapshot querySnapshot(
        const std::shared_ptr<FirestoreBackend> &backend, bool privileged, const QList<RawDocument> &docs);
    static ListenerRegistration registration(std::shared_ptr<FirestoreBackend> backend, quint64 id);
    static QuerySpec spec(const Query &query);
    static const std::shared_ptr<FirestoreBackend> &backendOf(const DocumentReference &ref);
};

} // namespace norvind::firebase
