// Server-side hooks of the document store: the access rule that allows or refuses each client read
// and write, triggers run after writes and transaction triggers run inside them. The backend installs them;
// clients cannot bypass the rule, backend code (FirebaseFirestore::admin()) is not subject to it.
#pragma once

#include "firebase/firestore.h"
#include "firebase/identity.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QVariantMap>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace norvind::firebase {

// One write as the store receives it: set (replace), merging set, update (the document must exist),
// create (it must not), delete, or delete with every document filed under it (its sub-collections,
// at any depth, deepest first, each as a delete of its own with its rule check and triggers; in the
// server only, for the backend's deletions and its transaction triggers).
enum class WriteKind { Set, Merge, Update, Create, Delete, DeleteTree };

struct WriteRequest {
    WriteKind kind = WriteKind::Set;
    QString path;
    DocumentData data;
};

struct AccessRequest {
    enum class Kind { Get, List, Create, Update, Delete };
    Kind kind = Kind::Get;
    // A document path for Get, Create, Update and Delete; the collection path for List.
    QString path;
    // The caller; none for an anonymous request.
    std::optional<CallerIdentity> caller;
    // The stored document before the request (Get, Update, Delete); empty when there is none.
    DocumentData resource;
    // The document as it would be stored after the write (Create, Update), sentinels resolved:
    // server time stamps are `time`, increments are added.
    DocumentData data;
    // The request's server time.
    QDateTime time;
    // List only: the query's equality filters and limit.
    QList<Query::Filter> filters;
    std::optional<qint64> limit;
    // Whether a document exists, as the request's own transaction sees it: for rules that depend on
    // another document, such as the parent a new document is filed under.
    std::function<bool(const QString &path)> exists;

    // The path's segments, e.g. {"questions", "chechen", "hattarsh", "<id>"}.
    QStringList segments() const { return path.split(QLatin1Char('/')); }
    // Fields whose value differs between resource and data (added, removed or changed).
    QStringList changedFields() const;
};

// Runs on the store's worker thread and must only read its argument; true allows.
using AccessRule = std::function<bool(const AccessRequest &)>;

struct WriteEvent {
    // The written document's path and the values of the pattern's {wildcards}.
    QString path;
    QHash<QString, QString> params;
    std::optional<DocumentData> before; // none: the document was created
    std::optional<DocumentData> after; // none: the document was deleted
    bool isCreate() const { return !before && after; }
    bool isDelete() const { return before && !after; }
    bool isUpdate() const { return before && after; }
};

// Runs on the thread that made the write (the UI thread), after the write is stored; a failure is
// logged and the trigger runs again later, after a longer wait each time, until it succeeds (as a
// hosted trigger with retries does). The work is recorded in the write's own transaction and removed
// when its triggers have succeeded, so a write whose process is killed before its triggers finished
// has them run at the store's next opening (or by another live instance): a trigger runs at least
// once, and must be safe to run again.
using Trigger = std::function<QCoro::Task<void>(WriteEvent)>;

// Runs on the store's worker thread inside the transaction of a write matching its pattern; the
// writes it returns commit in that same transaction with the backend's rights, so a value derived
// from the write (a counter) is never apart from it, not even after a kill. An update of a document
// that does not exist is skipped (a counter of something deleted stays deleted). It must only compute
// from its argument; its writes run the transaction triggers of their own paths too.
using TransactionTrigger = std::function<QList<WriteRequest>(const WriteEvent &)>;

// Installs the access rule of a store (replacing any earlier one). Without a rule every client
// request is allowed.
void setAccessRule(const FirebaseFirestore &store, AccessRule rule);
// Runs the trigger after every write (create, update, delete) of a document matching the pattern:
// a document path whose segments are literal or a {name} wildcard for one segment, e.g.
// "questions/{lang}/hattarsh/{postId}/answers/{commentId}".
void addTrigger(const FirebaseFirestore &store, const QString &pattern, Trigger trigger);
void addTransactionTrigger(
    const FirebaseFirestore &store, const QString &pattern, TransactionTrigger trigger);
// Resolves when every trigger started so far (and those they started) has finished.
QCoro::Task<void> waitForTriggers(const FirebaseFirestore &store);

} // namespace norvind::firebase
