// The document store's core: request checks, access rule, writes with sentinels resolved in the
// transaction, batches, transaction triggers, durable trigger work, live listeners and their
// delivery, all over a StorageEngine.
#include "docstore/document_store.h"

#include "docstore/storage_engine.h"
#include "firebase/document_codec.h"
#include "firebase/logging.h"
#include "firebase/text_rules.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QPointer>
#include <QSet>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <limits>
#include <mutex>

namespace norvind::firebase {

namespace {

// A transaction that keeps losing races with other writers gives up after this many tries.
constexpr int kWriteAttempts = 20;
// Transaction triggers whose writes start further transaction triggers stop at this depth.
constexpr int kMaxDerivedDepth = 8;
// Equality filters one query may have: the program's own queries have one; each further filter is
// one more look-up per candidate document.
constexpr qsizetype kMaxQueryFilters = 20;
// How often trigger work left by a killed instance is looked for while triggers are installed.
constexpr int kRecoveryIntervalMs = 10000;
// Failed trigger work runs again after the first delay, twice as long after each further failure.
constexpr int kFirstRetryDelayMs = 250;
constexpr int kMaxRetryDelayMs = 60000;
// While the listeners' receivers still have snapshots of the last round to take, the next round waits
// and looks again this often, for this long at most (a receiver's thread may be busy elsewhere).
constexpr int kBacklogRecheckMs = 1;
constexpr int kMaxBacklogWaitMs = 50;
// A listened query whose run exceeds the engine's time limit this many times in a row ends its
// listeners with that error; one the database could not be reached for runs again after a pause.
constexpr int kMaxQueryTimeouts = 3;
constexpr int kUnreachableRetryMs = 500;
// How often the reads running on the further sessions are looked at for requesters that have gone.
constexpr int kAbandonedCheckMs = 200;

[[noreturn]] void fail(const QString &code, const QString &message)
{
    throw FirebaseException(code, message);
}

bool matchPattern(const QStringList &pattern, const QStringList &segments, QHash<QString, QString> *params)
{
    if (pattern.size() != segments.size())
        return false;
    for (int i = 0; i < pattern.size(); ++i) {
        const QString &p = pattern.at(i);
        if (p.startsWith(QLatin1Char('{')) && p.endsWith(QLatin1Char('}')))
            params->insert(p.mid(1, p.size() - 2), segments.at(i));
        else if (p != segments.at(i))
            return false;
    }
    return true;
}

bool matchesAny(const QList<QStringList> &patterns, const QString &path)
{
    const QStringList segments = path.split(QLatin1Char('/'));
    for (const QStringList &pattern : patterns) {
        QHash<QString, QString> params;
        if (matchPattern(pattern, segments, &params))
            return true;
    }
    return false;
}

QVariant resolveSentinel(const FieldValue &sentinel, const QVariant &current, const QDateTime &now)
{
    switch (sentinel.kind()) {
    case FieldValue::Kind::ServerTimestamp:
        return now;
    case FieldValue::Kind::Increment: {
        const QVariant &by = sentinel.operand();
        const bool currentIsInt = current.typeId() == QMetaType::LongLong;
        const bool currentIsNumber = currentIsInt || current.typeId() == QMetaType::Double;
        if (!currentIsNumber)
            return by;
        if (currentIsInt && by.typeId() == QMetaType::LongLong) {
            qint64 sum = 0;
            if (__builtin_add_overflow(current.toLongLong(), by.toLongLong(), &sum))
                sum = by.toLongLong() > 0 ? std::numeric_limits<qint64>::max()
                                          : std::numeric_limits<qint64>::min();
            return QVariant(sum);
        }
        return current.toDouble() + by.toDouble();
    }
    case FieldValue::Kind::ArrayUnion: {
        QVariantList list = current.typeId() == QMetaType::QVariantList ? current.toList() : QVariantList();
        for (const QVariant &v : sentinel.operand().toList()) {
            const QVariant n = codec::normalise(v);
            if (!list.contains(n))
                list.append(n);
        }
        return list;
    }
    case FieldValue::Kind::ArrayRemove: {
        QVariantList list = current.typeId() == QMetaType::QVariantList ? current.toList() : QVariantList();
        for (const QVariant &v : sentinel.operand().toList())
            list.removeAll(codec::normalise(v));
        return list;
    }
    case FieldValue::Kind::Maximum: {
        const QVariant value = codec::normalise(sentinel.operand());
        if (value.typeId() == QMetaType::QDateTime)
            return current.typeId() == QMetaType::QDateTime && current.toDateTime() > value.toDateTime()
                ? current
                : value;
        if (current.typeId() == QMetaType::LongLong && value.typeId() == QMetaType::LongLong)
            return current.toLongLong() > value.toLongLong() ? current : value;
        const bool currentIsNumber
            = current.typeId() == QMetaType::LongLong || current.typeId() == QMetaType::Double;
        return currentIsNumber && current.toDouble() > value.toDouble() ? current : value;
    }
    case FieldValue::Kind::Delete:
        break;
    }
    return {};
}

void mergeInto(QVariantMap &base, const QVariantMap &data, const QDateTime &now, bool deep)
{
    for (auto it = data.cbegin(); it != data.cend(); ++it) {
        if (codec::isFieldValue(it.value())) {
            const FieldValue sentinel = it.value().value<FieldValue>();
            if (sentinel.kind() == FieldValue::Kind::Delete)
                base.remove(it.key());
            else
                base.insert(it.key(), resolveSentinel(sentinel, base.value(it.key()), now));
            continue;
        }
        if (deep && it.value().typeId() == QMetaType::QVariantMap
            && base.value(it.key()).typeId() == QMetaType::QVariantMap) {
            QVariantMap inner = base.value(it.key()).toMap();
            mergeInto(inner, it.value().toMap(), now, true);
            base.insert(it.key(), inner);
            continue;
        }
        base.insert(it.key(), codec::normalise(it.value()));
    }
}

void checkWrite(const RequestContext &context, const WriteRequest &request)
{
    codec::checkPath(request.path, codec::PathKind::Document, context.privileged);
    const bool allowDelete = request.kind == WriteKind::Merge || request.kind == WriteKind::Update;
    if (request.kind != WriteKind::Delete && request.kind != WriteKind::DeleteTree) {
        codec::checkStoredPath(request.path);
        codec::checkWriteData(request.data, allowDelete);
        // What a client writes is a person's text; the backend's own writes copy such texts.
        if (!context.privileged)
            for (auto it = request.data.cbegin(); it != request.data.cend(); ++it)
                if (!holdsOnlyPlainText(it.value()))
                    fail(QStringLiteral("invalid-argument"),
                        QStringLiteral("%1: a text holds a control or text-direction character")
                            .arg(it.key()));
    }
}

struct Sink {
    QPointer<QObject> receiver;
    bool guarded = false; // a receiver was given: its destruction ends the listening
    QObject *thread = nullptr; // context of the receiver's thread
    QueryCallback onQuery;
    DocumentCallback onDocument;
    ErrorCallback onError;
    std::atomic<bool> active { true };
};

// A stored write whose (asynchronous) triggers are to run after the commit.
struct FiredWrite {
    QString path;
    WriteOutcome outcome;
    qint64 pendingId = 0;
};

// Counts a snapshot on its way to a receiver until it was taken, or dropped unrun (a receiver's thread
// that ended): held by the queued call, it goes with it.
class InFlight {
public:
    explicit InFlight(std::shared_ptr<std::atomic<int>> count)
        : count_(std::move(count))
    {
        ++*count_;
    }
    ~InFlight() { --*count_; }
    InFlight(const InFlight &) = delete;
    InFlight &operator=(const InFlight &) = delete;

private:
    std::shared_ptr<std::atomic<int>> count_;
};

struct CommitResult {
    QList<WriteOutcome> outcomes;
    QList<FiredWrite> fired;
    ChangeSet changes;
};

} // namespace

// One engine and the requests run over it, on its own thread: checks, reads, write transactions.
// Each session holds its own copy of the rule and the triggers, installed before requests come.
struct DocumentStore::Session {
    std::unique_ptr<StorageEngine> engine;
    AccessRule rule;
    // Patterns of the asynchronous triggers: a matching write records its trigger work.
    QList<QStringList> triggerPatterns;
    QList<std::pair<QStringList, TransactionTrigger>> transactionTriggers;

    void check(const RequestContext &context, AccessRequest request)
    {
        if (context.privileged || !rule)
            return;
        request.caller = context.caller;
        request.exists = [this](const QString &path) { return engine->exists(path); };
        if (!request.time.isValid())
            request.time = QDateTime::currentDateTimeUtc();
        if (!rule(request))
            fail(QStringLiteral("permission-denied"), QStringLiteral("Missing or insufficient permissions."));
    }

    RawDocument read(const QString &path)
    {
        RawDocument raw;
        raw.path = path;
        if (auto stored = engine->load(path, false)) {
            raw.exists = true;
            raw.data = std::move(stored->data);
        }
        return raw;
    }

    bool isLostSession(const FirebaseException &error) const
    {
        return error.code() == QLatin1String("unavailable") && engine->sessionLost();
    }

    // A read that failed on a session the database dropped runs once more, on a fresh one.
    template <typename F> auto readOnce(F read) -> decltype(read())
    {
        try {
            return read();
        } catch (const FirebaseException &error) {
            if (!isLostSession(error))
                throw;
        }
        return read();
    }

    // A read whose requester has gone is not run: its session serves the next one.
    static void checkAwaited(const RequestContext &context)
    {
        if (context.abandoned && context.abandoned->load())
            fail(QStringLiteral("cancelled"), QStringLiteral("The request was abandoned."));
    }

    RawDocument get(const RequestContext &context, const QString &path)
    {
        checkAwaited(context);
        codec::checkPath(path, codec::PathKind::Document, context.privileged);
        RawDocument raw = read(path);
        AccessRequest request;
        request.kind = AccessRequest::Kind::Get;
        request.path = path;
        request.resource = raw.data;
        check(context, request);
        return raw;
    }

    void checkQuery(const RequestContext &context, const QuerySpec &q)
    {
        checkAwaited(context);
        codec::checkPath(q.collection, codec::PathKind::Collection, context.privileged);
        if (q.filters.size() > kMaxQueryFilters)
            fail(QStringLiteral("invalid-argument"),
                QStringLiteral("a query has at most %1 equality filters").arg(kMaxQueryFilters));
        for (const Query::Filter &filter : q.filters) {
            codec::checkFieldName(filter.field);
            if (codec::isFieldValue(filter.value))
                fail(QStringLiteral("invalid-argument"),
                    QStringLiteral("a filter value cannot be a sentinel"));
            codec::checkWriteData({ { filter.field, filter.value } }, false);
        }
        if (q.order) {
            codec::checkFieldName(q.order->field);
            if (q.startAfter && !q.startAfter->data.contains(q.order->field))
                fail(QStringLiteral("invalid-argument"),
                    QStringLiteral("the cursor document has no field \"%1\"").arg(q.order->field));
        }
        if (q.limit && *q.limit <= 0)
            fail(QStringLiteral("invalid-argument"), QStringLiteral("a query limit must be positive"));
        AccessRequest request;
        request.kind = AccessRequest::Kind::List;
        request.path = q.collection;
        request.filters = q.filters;
        request.limit = q.limit;
        check(context, request);
    }

    // Commits the writes in one transaction: all of them, or none when one fails. A transaction
    // that lost a race with another writer runs again from the start.
    CommitResult write(const RequestContext &context, const QList<WriteRequest> &requests)
    {
        for (const WriteRequest &request : requests)
            checkWrite(context, request);
        bool sessionReplaced = false;
        for (int attempt = 1;; ++attempt) {
            CommitResult result;
            ChangeSet changes;
            if (requests.isEmpty())
                return result;
            bool committing = false;
            try {
                engine->begin();
                for (const WriteRequest &request : requests)
                    result.outcomes.append(writeInTransaction(context, request, 0, &result, &changes));
                committing = true;
                engine->commit();
            } catch (const RetryTransaction &) {
                engine->rollback();
                if (attempt == kWriteAttempts)
                    fail(QStringLiteral("aborted"), QStringLiteral("the write kept conflicting with others"));
                continue;
            } catch (const FirebaseException &error) {
                engine->rollback();
                // Lost before the commit was sent, the transaction committed nothing: it runs once
                // more on a fresh session. A commit cut off may have been stored, and is not redone.
                if (!committing && !sessionReplaced && isLostSession(error)) {
                    sessionReplaced = true;
                    continue;
                }
                throw;
            } catch (...) {
                engine->rollback();
                throw;
            }
            result.changes = std::move(changes);
            return result;
        }
    }

    // The document (when it exists) and then everything filed under it, deepest first: each
    // deletion moves its counters (whose documents may go later in the same transaction). The
    // listing runs again until it finds nothing new: a document filed meanwhile under one the
    // previous listing locked committed before that lock was granted, so it shows now, and nothing
    // can be filed under a locked document any more (its creation checks its parent in its own
    // transaction, and sees it deleted).
    WriteOutcome deleteTree(const RequestContext &context, const WriteRequest &request, int depth,
        CommitResult *result, ChangeSet *changes)
    {
        WriteOutcome outcome
            = writeInTransaction(context, { WriteKind::Delete, request.path, {} }, depth, result, changes);
        QSet<QString> found;
        QStringList paths;
        for (;;) {
            const QList<std::pair<QString, StoredDocument>> listed = engine->loadDescendants(request.path);
            const qsizetype before = paths.size();
            for (const auto &[path, stored] : listed)
                if (!found.contains(path)) {
                    found.insert(path);
                    paths.append(path);
                }
            if (paths.size() == before)
                break;
        }
        const auto depthOf = [](const QString &path) { return path.count(QLatin1Char('/')); };
        std::stable_sort(paths.begin(), paths.end(),
            [&depthOf](const QString &a, const QString &b) { return depthOf(a) > depthOf(b); });
        for (const QString &path : std::as_const(paths))
            writeInTransaction(context, { WriteKind::Delete, path, {} }, depth, result, changes);
        return outcome;
    }

    // The rules decide before a write is told that its document exists or not: a caller who may not
    // write the path learns nothing of what is stored there.
    void checkAsIfAbsent(const RequestContext &context, const WriteRequest &request, AccessRequest::Kind kind,
        const QDateTime &now)
    {
        QVariantMap after;
        mergeInto(after, request.data, now, false);
        AccessRequest access;
        access.kind = kind;
        access.path = request.path;
        access.data = after;
        access.time = now;
        check(context, access);
    }

    WriteOutcome writeInTransaction(const RequestContext &context, const WriteRequest &request, int depth,
        CommitResult *result, ChangeSet *changes)
    {
        if (request.kind == WriteKind::DeleteTree)
            return deleteTree(context, request, depth, result, changes);
        const auto stored = engine->load(request.path, true);
        const QDateTime now = QDateTime::currentDateTimeUtc();
        WriteOutcome outcome;
        if (stored)
            outcome.before = stored->data;
        switch (request.kind) {
        case WriteKind::Create:
            if (stored) {
                checkAsIfAbsent(context, request, AccessRequest::Kind::Create, now);
                fail(QStringLiteral("already-exists"),
                    QStringLiteral("Document already exists: %1").arg(request.path));
            }
            [[fallthrough]];
        case WriteKind::Set: {
            QVariantMap after;
            mergeInto(after, request.data, now, false);
            outcome.after = after;
            break;
        }
        case WriteKind::Merge: {
            QVariantMap after = stored ? stored->data : QVariantMap();
            mergeInto(after, request.data, now, true);
            outcome.after = after;
            break;
        }
        case WriteKind::Update: {
            if (!stored) {
                checkAsIfAbsent(context, request, AccessRequest::Kind::Update, now);
                fail(QStringLiteral("not-found"),
                    QStringLiteral("No document to update: %1").arg(request.path));
            }
            QVariantMap after = stored->data;
            mergeInto(after, request.data, now, false);
            outcome.after = after;
            break;
        }
        case WriteKind::Delete:
        case WriteKind::DeleteTree:
            break;
        }

        QByteArray encoded;
        if (outcome.after) {
            encoded = codec::encode(*outcome.after);
            if (encoded.size() > codec::kMaxDocumentBytes)
                fail(QStringLiteral("invalid-argument"),
                    QStringLiteral("the document is larger than %1 bytes").arg(codec::kMaxDocumentBytes));
        }

        AccessRequest access;
        access.kind = !outcome.after ? AccessRequest::Kind::Delete
            : stored                 ? AccessRequest::Kind::Update
                                     : AccessRequest::Kind::Create;
        access.path = request.path;
        access.resource = outcome.before.value_or(DocumentData());
        access.data = outcome.after.value_or(DocumentData());
        access.time = now;
        check(context, access);

        if (!stored && !outcome.after)
            return outcome;
        if (outcome.after)
            engine->put(request.path, stored, *outcome.after, encoded, now);
        else
            engine->erase(request.path, *stored);
        changes->paths.insert(request.path);
        changes->parents.insert(parentPath(request.path));
        if (outcome.before == outcome.after)
            return outcome;
        // Recorded before the derived writes: those lock documents other writers share (counters),
        // and are better held for as short a time as can be.
        if (matchesAny(triggerPatterns, request.path)) {
            const qint64 id = engine->addPendingTrigger({ 0, request.path, outcome.before, outcome.after });
            result->fired.append({ request.path, outcome, id });
        }

        const QStringList segments = request.path.split(QLatin1Char('/'));
        for (const auto &[pattern, trigger] : std::as_const(transactionTriggers)) {
            WriteEvent event;
            if (!matchPattern(pattern, segments, &event.params))
                continue;
            event.path = request.path;
            event.before = outcome.before;
            event.after = outcome.after;
            const QList<WriteRequest> derived = trigger(event);
            if (!derived.isEmpty() && depth >= kMaxDerivedDepth)
                fail(QStringLiteral("internal"),
                    QStringLiteral("transaction triggers nest deeper than %1").arg(kMaxDerivedDepth));
            RequestContext backend;
            backend.privileged = true;
            for (const WriteRequest &write : derived) {
                checkWrite(backend, write);
                // A derived change of a document that is gone stays undone.
                if (write.kind == WriteKind::Update && !engine->exists(write.path))
                    continue;
                writeInTransaction(backend, write, depth + 1, result, changes);
            }
        }
        return outcome;
    }
};

// The store's first session, which also runs the listeners.
struct DocumentStore::Impl : DocumentStore::Session {
    ChangeSet ownChanges;
    bool processScheduled = false;
    bool backlogRecheck = false;
    QElapsedTimer backlogSince; // valid while a round waits for the last one's snapshots to be taken
    WorkerThread *worker = nullptr;
    // Snapshots handed to receivers and not yet taken (by any thread).
    std::shared_ptr<std::atomic<int>> undelivered = std::make_shared<std::atomic<int>>(0);

    struct Listener {
        RequestContext context;
        bool isQuery = true;
        QuerySpec query;
        QString path;
        std::shared_ptr<Sink> sink;
        bool delivered = false;
        QList<RawDocument> lastDocs;
        RawDocument lastDoc;
    };
    QHash<quint64, Listener> listeners;

    // With further sessions, the listened queries run there, side by side, each bounded by its
    // engine's statement time-out: a slow query delays its own listeners only, never the others'
    // snapshots (documents are read by path here). One run per query at a time; a change while it
    // runs asks for one more when it ends.
    struct QueryRun {
        QuerySpec query;
        bool running = false;
        bool again = false;
        int timeouts = 0; // in a row
    };
    QHash<QString, QList<QueryRun>> queryRuns; // by collection
    // Hands a job to a further session's thread; none without further sessions, false once the
    // store is closing.
    std::function<bool(std::function<void(Session &)>)> runAside;
    std::mutex asideMutex;
    bool closing = false; // under asideMutex

    void scheduleProcess()
    {
        if (processScheduled)
            return;
        processScheduled = true;
        worker->post([this] {
            processScheduled = false;
            processChanges();
        });
    }

    void deliverQuery(Listener &listener, QList<RawDocument> docs)
    {
        if (listener.delivered && docs == listener.lastDocs)
            return;
        listener.delivered = true;
        listener.lastDocs = docs;
        std::shared_ptr<Sink> sink = listener.sink;
        QMetaObject::invokeMethod(
            sink->thread,
            [sink, docs = std::move(docs), counted = std::make_shared<InFlight>(undelivered)] {
                if (sink->active && (!sink->guarded || sink->receiver))
                    sink->onQuery(docs);
            },
            Qt::QueuedConnection);
    }

    void deliverDocument(Listener &listener, RawDocument doc)
    {
        if (listener.delivered && doc == listener.lastDoc)
            return;
        listener.delivered = true;
        listener.lastDoc = doc;
        std::shared_ptr<Sink> sink = listener.sink;
        QMetaObject::invokeMethod(
            sink->thread,
            [sink, doc = std::move(doc), counted = std::make_shared<InFlight>(undelivered)] {
                if (sink->active && (!sink->guarded || sink->receiver))
                    sink->onDocument(doc);
            },
            Qt::QueuedConnection);
    }

    void deliverError(quint64 id, const FirebaseException &error)
    {
        const auto it = listeners.find(id);
        if (it == listeners.end())
            return;
        std::shared_ptr<Sink> sink = it->sink;
        listeners.erase(it);
        QMetaObject::invokeMethod(
            sink->thread,
            [sink, error] {
                const bool wasActive = sink->active.exchange(false);
                if (wasActive && (!sink->guarded || sink->receiver) && sink->onError)
                    sink->onError(error);
            },
            Qt::QueuedConnection);
    }

    // A listener was allowed when it started, but a document may since have changed into one its
    // caller may not read (created or rewritten by someone else): each changed document is checked
    // again, and a refusal ends the listening as a refused start would.
    void checkStillReadable(const Listener &listener, const RawDocument &doc)
    {
        AccessRequest request;
        request.kind = AccessRequest::Kind::Get;
        request.path = doc.path;
        request.resource = doc.data;
        check(listener.context, request);
    }

    // What one round of re-running listeners has read: listeners of the same query or document (a
    // page many clients watch) share one look-up; each still gets its own rule check.
    struct RoundReads {
        QHash<QString, QList<std::pair<QuerySpec, QList<RawDocument>>>> queries; // by collection
        QHash<QString, RawDocument> documents;

        QList<RawDocument> query(StorageEngine &engine, const QuerySpec &spec)
        {
            QList<std::pair<QuerySpec, QList<RawDocument>>> &same = queries[spec.collection];
            for (const auto &[known, docs] : std::as_const(same))
                if (known == spec)
                    return docs;
            same.append({ spec, engine.query(spec) });
            return same.constLast().second;
        }
    };

    // Delivers a query's new result to one of its listeners, each document it has not been shown
    // checked against the rule first.
    void showQuery(Listener &listener, QList<RawDocument> docs)
    {
        if (rule && !listener.context.privileged) {
            QHash<QString, const RawDocument *> shown;
            for (const RawDocument &doc : std::as_const(listener.lastDocs))
                shown.insert(doc.path, &doc);
            for (const RawDocument &doc : std::as_const(docs)) {
                const RawDocument *before = shown.value(doc.path);
                if (!before || !(*before == doc))
                    checkStillReadable(listener, doc);
            }
        }
        deliverQuery(listener, std::move(docs));
    }

    QueryRun *queryRun(const QuerySpec &query)
    {
        const auto list = queryRuns.find(query.collection);
        if (list == queryRuns.end())
            return nullptr;
        for (QueryRun &run : *list)
            if (run.query == query)
                return &run;
        return nullptr;
    }

    void forgetQueryRun(const QuerySpec &query)
    {
        const auto list = queryRuns.find(query.collection);
        if (list == queryRuns.end())
            return;
        list->removeIf([&query](const QueryRun &run) { return run.query == query; });
        if (list->isEmpty())
            queryRuns.erase(list);
    }

    QList<quint64> listenersOf(const QuerySpec &query) const
    {
        QList<quint64> ids;
        for (auto it = listeners.cbegin(); it != listeners.cend(); ++it)
            if (it->isQuery && it->query == query)
                ids.append(it.key());
        return ids;
    }

    // Asks for a run of a listened query on a further session.
    void requestRun(const QuerySpec &query)
    {
        QueryRun *run = queryRun(query);
        if (!run) {
            queryRuns[query.collection].append(QueryRun { query });
            run = &queryRuns[query.collection].last();
        }
        if (run->running)
            run->again = true;
        else
            startRun(*run);
    }

    void startRun(QueryRun &run)
    {
        run.running = true;
        run.again = false;
        const QuerySpec query = run.query;
        const bool handed = runAside([this, query](Session &session) {
            std::optional<QList<RawDocument>> docs;
            std::optional<FirebaseException> error;
            try {
                docs = session.engine->query(query);
            } catch (const FirebaseException &e) {
                error = e;
            } catch (const std::exception &e) {
                error = FirebaseException(QStringLiteral("internal"), QString::fromUtf8(e.what()));
            }
            worker->post([this, query, docs = std::move(docs), error = std::move(error)]() mutable {
                finishRun(query, std::move(docs), std::move(error));
            });
        });
        if (!handed)
            run.running = false;
    }

    void finishRun(const QuerySpec &query, std::optional<QList<RawDocument>> docs,
        std::optional<FirebaseException> error)
    {
        QueryRun *run = queryRun(query);
        const QList<quint64> ids = listenersOf(query);
        if (!run || ids.isEmpty()) {
            forgetQueryRun(query);
            return;
        }
        run->running = false;
        if (error) {
            if (error->code() == QLatin1String("unavailable")) {
                // An unreachable database ends no listening: the query runs again after a pause.
                run->again = false;
                QTimer::singleShot(kUnreachableRetryMs, worker->receiver(), [this, query] {
                    if (!listenersOf(query).isEmpty())
                        requestRun(query);
                    else
                        forgetQueryRun(query);
                });
                return;
            }
            if (error->code() == QLatin1String("deadline-exceeded") && ++run->timeouts < kMaxQueryTimeouts) {
                startRun(*run);
                return;
            }
            if (error->code() == QLatin1String("deadline-exceeded"))
                qCWarning(lcFirebase) << "document store: a listened query on" << query.collection
                                      << "kept exceeding its time limit; its listeners end";
            for (quint64 id : ids)
                deliverError(id, *error);
            forgetQueryRun(query);
            return;
        }
        run->timeouts = 0;
        const bool again = run->again;
        for (quint64 id : ids) {
            const auto it = listeners.find(id);
            try {
                showQuery(*it, *docs);
            } catch (const FirebaseException &refused) {
                if (refused.code() == QLatin1String("unavailable"))
                    ownChanges.all = true; // checked again with every listener once it is reachable
                else
                    deliverError(id, refused);
            }
        }
        if (again)
            if (QueryRun *next = queryRun(query))
                startRun(*next);
    }

    // Runs a listener's query again and delivers what changed. True unless the engine could not be
    // reached (the listener is then run again once it can).
    bool refresh(quint64 id, RoundReads *round = nullptr)
    {
        auto it = listeners.find(id);
        if (it == listeners.end())
            return true;
        try {
            if (it->isQuery) {
                showQuery(*it, round ? round->query(*engine, it->query) : engine->query(it->query));
            } else {
                RawDocument raw;
                if (!round)
                    raw = read(it->path);
                else if (const auto known = round->documents.constFind(it->path);
                         known != round->documents.cend())
                    raw = *known;
                else
                    raw = round->documents[it->path] = read(it->path);
                if (rule && !it->context.privileged && !(it->delivered && raw == it->lastDoc))
                    checkStillReadable(*it, raw);
                deliverDocument(*it, raw);
            }
        } catch (const FirebaseException &error) {
            // An unreachable database ends no listening: it resumes when the engine reconnects.
            if (error.code() == QLatin1String("unavailable"))
                return false;
            deliverError(id, error);
        }
        return true;
    }

    // Re-runs the listeners whose collection or document changed since the last look, by this
    // process or another. Under load, changes that come while the receivers are still taking the last
    // round's snapshots wait and are looked at together: a listener gets the newest state, not every
    // state in between, and the receivers' thread is not buried under snapshots already outdated.
    void processChanges()
    {
        // A change noticed while the store closes may arrive after its engine is gone.
        if (!engine)
            return;
        ChangeSet changes;
        try {
            changes = engine->takeChanges();
        } catch (const FirebaseException &error) {
            qCWarning(lcFirebase) << "document store: reading changes failed:" << error.what();
            return;
        }
        changes.unite(std::exchange(ownChanges, {}));
        if (listeners.isEmpty() || changes.isEmpty())
            return;
        if (undelivered->load() == 0
            || (backlogSince.isValid() && backlogSince.elapsed() >= kMaxBacklogWaitMs)) {
            backlogSince.invalidate();
        } else {
            if (!backlogSince.isValid())
                backlogSince.start();
            ownChanges = std::move(changes);
            if (!backlogRecheck) {
                backlogRecheck = true;
                QTimer::singleShot(kBacklogRecheckMs, worker->receiver(), [this] {
                    backlogRecheck = false;
                    processChanges();
                });
            }
            return;
        }
        const QList<quint64> ids = listeners.keys();
        RoundReads round;
        for (quint64 id : ids) {
            const auto it = listeners.constFind(id);
            if (it == listeners.cend())
                continue;
            const bool affected = changes.all
                || (it->isQuery ? changes.parents.contains(it->query.collection)
                                : changes.paths.contains(it->path));
            if (affected && it->isQuery && runAside) {
                requestRun(it->query);
                continue;
            }
            if (affected && !refresh(id, &round)) {
                // Not reachable now: every listener runs again on the engine's next signal.
                ownChanges.all = true;
                return;
            }
        }
    }
};

// A further engine on a thread of its own; load counts the jobs handed to it and not yet done.
struct DocumentStore::Lane {
    std::unique_ptr<WorkerThread> worker;
    std::unique_ptr<Session> session; // touched on the lane's thread only (but cancelRunning())
    std::atomic<int> load { 0 };
    // Whether the requester of the read running there has gone, while it runs.
    std::mutex runningMutex;
    std::shared_ptr<const std::atomic<bool>> runningFor; // under runningMutex
};

struct DocumentStore::Target {
    WorkerThread *worker = nullptr;
    Session *session = nullptr;
    Lane *lane = nullptr; // none: the store's first engine

    // abandoned: set once the job's requester has gone; its statement is then cancelled.
    template <typename T>
    JobAwaiter<T> run(
        std::function<T(Session &)> job, std::shared_ptr<const std::atomic<bool>> abandoned = {}) const
    {
        return JobAwaiter<T>(worker, [job = std::move(job), session = session, lane = lane, abandoned] {
            const auto watched = [lane, &abandoned](bool on) {
                if (!lane || !abandoned)
                    return;
                const std::lock_guard<std::mutex> lock(lane->runningMutex);
                lane->runningFor = on ? abandoned : nullptr;
            };
            watched(true);
            try {
                T result = job(*session);
                watched(false);
                if (lane)
                    --lane->load;
                return result;
            } catch (...) {
                watched(false);
                if (lane)
                    --lane->load;
                throw;
            }
        });
    }
};

struct DocumentStore::UiState {
    // Receives the work posted back to the owner's thread and owns the timers; goes with the store.
    std::unique_ptr<QObject> context = std::make_unique<QObject>();
    QList<std::pair<QStringList, Trigger>> triggers;
    int runningTriggers = 0;
    int recoveries = 0;
    bool recoveryScheduled = false;
    std::unique_ptr<QTimer> recoveryTimer;
    std::unique_ptr<QTimer> abandonedCheck;
    // Triggers still running per recorded trigger work; the record goes when they all end.
    QHash<qint64, int> pendingRuns;
    // Finished trigger work not yet cleared; cleared in one go while the previous clearing runs.
    QList<qint64> finished;
    bool removing = false;
    std::atomic<quint64> nextListener { 1 };
    QHash<quint64, std::shared_ptr<Sink>> sinks;
};

std::shared_ptr<DocumentStore> DocumentStore::create(
    QString name, QString location, EngineFactory engine, int connections, EngineFactory connectionEngine)
{
    std::shared_ptr<DocumentStore> store(new DocumentStore(name, std::move(location)));
    std::exception_ptr error;
    QSemaphore done;
    Impl *impl = store->impl_.get();
    store->worker_->post([&] {
        try {
            impl->engine = engine();
            impl->engine->start(impl->worker->receiver(), [impl] { impl->processChanges(); });
        } catch (...) {
            impl->engine.reset();
            error = std::current_exception();
        }
        done.release();
    });
    done.acquire();
    if (error)
        std::rethrow_exception(error);
    if (QCoreApplication *application = QCoreApplication::instance()) {
        std::weak_ptr<DocumentStore> weak = store;
        QObject::connect(application, &QCoreApplication::aboutToQuit, store->ui_->context.get(), [weak] {
            if (auto self = weak.lock())
                self->close();
        });
    }
    for (int i = 0; i < connections; ++i) {
        auto lane = std::make_unique<Lane>();
        lane->worker = std::make_unique<WorkerThread>(name + QLatin1Char(' ') + QString::number(i + 1));
        lane->session = std::make_unique<Session>();
        Lane *raw = lane.get();
        store->lanes_.push_back(std::move(lane));
        raw->worker->post([&] {
            try {
                raw->session->engine = connectionEngine();
            } catch (...) {
                error = std::current_exception();
            }
            done.release();
        });
        done.acquire();
        if (error)
            std::rethrow_exception(error);
    }
    if (!store->lanes_.empty()) {
        DocumentStore *raw = store.get();
        store->worker_->post([raw, impl] {
            impl->runAside = [raw, impl](std::function<void(Session &)> job) {
                const std::lock_guard<std::mutex> lock(impl->asideMutex);
                if (impl->closing)
                    return false;
                const Target target = raw->pick();
                target.worker->post([job = std::move(job), target] {
                    job(*target.session);
                    --target.lane->load;
                });
                return true;
            };
        });
        // A read whose requester has gone stops: its session serves the next one.
        store->ui_->abandonedCheck = std::make_unique<QTimer>();
        QObject::connect(
            store->ui_->abandonedCheck.get(), &QTimer::timeout, store->ui_->abandonedCheck.get(), [raw] {
                for (const std::unique_ptr<Lane> &lane : raw->lanes_) {
                    const std::lock_guard<std::mutex> lock(lane->runningMutex);
                    if (lane->runningFor && lane->runningFor->load()) {
                        lane->session->engine->cancelRunning();
                        lane->runningFor.reset();
                    }
                }
            });
        store->ui_->abandonedCheck->start(kAbandonedCheckMs);
    }
    return store;
}

DocumentStore::DocumentStore(QString name, QString location)
    : location_(std::move(location))
    , owner_(QThread::currentThread())
    , impl_(std::make_unique<Impl>())
    , worker_(std::make_unique<WorkerThread>(name))
    , ui_(std::make_unique<UiState>())
{
    impl_->worker = worker_.get();
}

DocumentStore::~DocumentStore()
{
    stopThreads();
    // The worker has stopped: what is left of its state can go from here.
    impl_.reset();
}

void DocumentStore::checkCaller() const
{
    if (QThread::currentThread() != owner_) {
        qCCritical(lcFirebase) << "document store: called from a thread other than the one that opened it";
        throw FirebaseException(QStringLiteral("failed-precondition"),
            QStringLiteral("The document store serves only the thread that opened it."));
    }
    if (closed_)
        throw FirebaseException(
            QStringLiteral("unavailable"), QStringLiteral("The document store is closed."));
}

void DocumentStore::close()
{
    if (closed_)
        return;
    checkCaller();
    closed_ = true;
    // What holds handles of the store itself goes first: the triggers, the listeners' callbacks.
    ui_->triggers.clear();
    ui_->recoveryTimer.reset();
    stopThreads();
    ui_->sinks.clear();
    // The answers the workers posted back, and the timers of triggers waiting to run again, go
    // unrun.
    ui_->context = std::make_unique<QObject>();
}

// Stops the further sessions' threads, then the first one's, each after the jobs posted before.
void DocumentStore::stopThreads()
{
    for (const std::shared_ptr<Sink> &sink : std::as_const(ui_->sinks))
        sink->active = false;
    ui_->abandonedCheck.reset();
    {
        // No query run is handed to a further session once they stop.
        const std::lock_guard<std::mutex> lock(impl_->asideMutex);
        impl_->closing = true;
    }
    if (!worker_->isRunning())
        return; // stopped already (closed)
    const auto release = [](Session *session) {
        session->rule = {};
        session->transactionTriggers.clear();
        session->engine.reset();
    };
    for (const std::unique_ptr<Lane> &lane : lanes_) {
        lane->worker->post([release, session = lane->session.get()] { release(session); });
        lane->worker->shutdown();
    }
    lanes_.clear();
    worker_->post([release, impl = impl_.get()] {
        impl->listeners.clear();
        release(impl);
    });
    worker_->shutdown();
}

DocumentStore::Target DocumentStore::pick()
{
    if (lanes_.empty())
        return { worker_.get(), impl_.get(), nullptr };
    Lane *best = lanes_.front().get();
    for (const std::unique_ptr<Lane> &lane : lanes_)
        if (lane->load < best->load)
            best = lane.get();
    ++best->load;
    return { best->worker.get(), best->session.get(), best };
}

void DocumentStore::onEverySession(const std::function<void(Session &)> &change)
{
    QSemaphore done;
    worker_->post([&] {
        change(*impl_);
        done.release();
    });
    for (const std::unique_ptr<Lane> &lane : lanes_)
        lane->worker->post([&, session = lane->session.get()] {
            change(*session);
            done.release();
        });
    done.acquire(int(lanes_.size()) + 1);
}

QCoro::Task<RawDocument> DocumentStore::getDocument(RequestContext context, QString path)
{
    checkCaller();
    std::shared_ptr<DocumentStore> self = shared_from_this();
    // Named awaits (GCC 12): docs/ARCHITECTURE.md.
    JobAwaiter<RawDocument> job = pick().run<RawDocument>(
        [context, path](
            Session &session) { return session.readOnce([&] { return session.get(context, path); }); },
        context.abandoned);
    co_return co_await job;
}

QCoro::Task<QList<RawDocument>> DocumentStore::runQuery(RequestContext context, QuerySpec query)
{
    checkCaller();
    std::shared_ptr<DocumentStore> self = shared_from_this();
    JobAwaiter<QList<RawDocument>> job = pick().run<QList<RawDocument>>(
        [context, query](Session &session) {
            return session.readOnce([&] {
                session.checkQuery(context, query);
                return session.engine->query(query);
            });
        },
        context.abandoned);
    co_return co_await job;
}

QCoro::Task<qint64> DocumentStore::countQuery(RequestContext context, QuerySpec query)
{
    checkCaller();
    std::shared_ptr<DocumentStore> self = shared_from_this();
    JobAwaiter<qint64> job = pick().run<qint64>(
        [context, query](Session &session) {
            return session.readOnce([&] {
                session.checkQuery(context, query);
                return session.engine->count(query);
            });
        },
        context.abandoned);
    co_return co_await job;
}

QCoro::Task<WriteOutcome> DocumentStore::write(RequestContext context, WriteRequest request)
{
    QCoro::Task<QList<WriteOutcome>> batch = commitBatch(std::move(context), { std::move(request) });
    const QList<WriteOutcome> outcomes = co_await batch;
    co_return outcomes.first();
}

QCoro::Task<QList<WriteOutcome>> DocumentStore::commitBatch(
    RequestContext context, QList<WriteRequest> writes)
{
    checkCaller();
    std::shared_ptr<DocumentStore> self = shared_from_this();
    const Target target = pick();
    // The first engine's own writes reach its listeners at once; a further engine's come back through
    // the database's change signal, as other processes' do.
    Impl *listening = target.lane ? nullptr : impl_.get();
    JobAwaiter<CommitResult> job = target.run<CommitResult>([context, writes, listening](Session &session) {
        CommitResult result = session.write(context, writes);
        if (listening) {
            listening->ownChanges.unite(result.changes);
            listening->scheduleProcess();
        }
        return result;
    });
    const CommitResult result = co_await job;
    for (const FiredWrite &fired : result.fired)
        runTriggers(fired.path, fired.outcome, fired.pendingId);
    co_return result.outcomes;
}

quint64 DocumentStore::listen(RequestContext context, bool isQuery, QuerySpec query, QString path,
    QObject *receiver, QueryCallback onQuery, DocumentCallback onDocument, ErrorCallback onError)
{
    checkCaller();
    const quint64 id = ui_->nextListener++;
    auto sink = std::make_shared<Sink>();
    sink->receiver = receiver;
    sink->guarded = receiver != nullptr;
    sink->thread = threadContext();
    sink->onQuery = std::move(onQuery);
    sink->onDocument = std::move(onDocument);
    sink->onError = std::move(onError);
    ui_->sinks.insert(id, sink);
    if (receiver) {
        std::weak_ptr<DocumentStore> weak = weak_from_this();
        QObject::connect(receiver, &QObject::destroyed, sink->thread, [weak, id] {
            if (auto self = weak.lock())
                self->removeListener(id);
        });
    }
    worker_->post([this, id, context = std::move(context), isQuery, query = std::move(query),
                      path = std::move(path), sink] {
        Impl::Listener listener { context, isQuery, query, path, sink, false, {}, {} };
        try {
            if (isQuery)
                impl_->checkQuery(context, query);
            else
                impl_->get(context, path);
        } catch (const FirebaseException &error) {
            impl_->listeners.insert(id, listener);
            impl_->deliverError(id, error);
            return;
        }
        impl_->listeners.insert(id, listener);
        if (isQuery && impl_->runAside)
            impl_->requestRun(query);
        else if (!impl_->refresh(id))
            impl_->ownChanges.all = true;
        impl_->engine->setWatching(true);
    });
    return id;
}

quint64 DocumentStore::listenQuery(
    RequestContext context, QuerySpec query, QObject *receiver, QueryCallback onNext, ErrorCallback onError)
{
    return listen(
        std::move(context), true, std::move(query), {}, receiver, std::move(onNext), {}, std::move(onError));
}

quint64 DocumentStore::listenDocument(
    RequestContext context, QString path, QObject *receiver, DocumentCallback onNext, ErrorCallback onError)
{
    return listen(
        std::move(context), false, {}, std::move(path), receiver, {}, std::move(onNext), std::move(onError));
}

void DocumentStore::removeListener(quint64 id)
{
    if (closed_)
        return;
    if (QThread::currentThread() != owner_) {
        // A registration let go on another thread: the owner's thread removes it.
        std::weak_ptr<DocumentStore> weak = weak_from_this();
        QMetaObject::invokeMethod(
            ui_->context.get(),
            [weak, id] {
                if (auto self = weak.lock())
                    self->removeListener(id);
            },
            Qt::QueuedConnection);
        return;
    }
    const auto sink = ui_->sinks.take(id);
    if (!sink)
        return;
    sink->active = false;
    worker_->post([this, id] {
        const auto found = impl_->listeners.constFind(id);
        if (found != impl_->listeners.cend()) {
            const bool isQuery = found->isQuery;
            const QuerySpec query = found->query;
            impl_->listeners.erase(found);
            // A query no one listens to any more is forgotten now, or when its run ends.
            const Impl::QueryRun *run = isQuery ? impl_->queryRun(query) : nullptr;
            if (run && !run->running && impl_->listenersOf(query).isEmpty())
                impl_->forgetQueryRun(query);
        }
        impl_->engine->setWatching(!impl_->listeners.isEmpty());
    });
}

bool DocumentStore::isListenerActive(quint64 id) const
{
    checkCaller();
    const auto sink = ui_->sinks.value(id);
    return sink && sink->active;
}

void DocumentStore::setAccessRule(AccessRule rule)
{
    checkCaller();
    onEverySession([&rule](Session &session) { session.rule = rule; });
}

void DocumentStore::addTrigger(QString pattern, Trigger trigger)
{
    checkCaller();
    const QStringList segments = pattern.split(QLatin1Char('/'));
    ui_->triggers.append({ segments, std::move(trigger) });
    onEverySession([&segments](Session &session) { session.triggerPatterns.append(segments); });
    scheduleRecovery();
}

void DocumentStore::addTransactionTrigger(QString pattern, TransactionTrigger trigger)
{
    checkCaller();
    const QStringList segments = pattern.split(QLatin1Char('/'));
    onEverySession([&segments, &trigger](Session &session) {
        session.transactionTriggers.append({ segments, trigger });
    });
}

namespace {
// Runs one trigger; finished(true) when it succeeded.
QCoro::Task<void> runOneTrigger(std::shared_ptr<DocumentStore> keep, Trigger trigger, WriteEvent event,
    std::function<void(bool)> finished)
{
    bool succeeded = true;
    try {
        QCoro::Task<void> task = trigger(event);
        co_await task;
    } catch (const std::exception &error) {
        succeeded = false;
        qCWarning(lcFirebase) << "document store: trigger for" << event.path << "failed:" << error.what();
    }
    finished(succeeded);
    Q_UNUSED(keep);
}

// How long until failed trigger work runs again: twice as long after each failure, up to a limit.
int retryDelayMs(int failures)
{
    return int(std::min<qint64>(kMaxRetryDelayMs, qint64(kFirstRetryDelayMs) << std::min(failures, 20)));
}
} // namespace

void DocumentStore::runTriggers(const QString &path, const WriteOutcome &outcome, qint64 pendingId)
{
    const QStringList segments = path.split(QLatin1Char('/'));
    int started = 0;
    for (const auto &[pattern, trigger] : std::as_const(ui_->triggers)) {
        WriteEvent event;
        if (!matchPattern(pattern, segments, &event.params))
            continue;
        event.path = path;
        event.before = outcome.before;
        event.after = outcome.after;
        ++ui_->runningTriggers;
        ++ui_->pendingRuns[pendingId];
        ++started;
        runTrigger(trigger, std::move(event), pendingId, 0);
    }
    if (started == 0 && pendingId != 0) {
        ++ui_->pendingRuns[pendingId];
        finishPending(pendingId);
    }
}

// A trigger that fails runs again later, and its work stays recorded until it has succeeded (a
// database that is down now is back later); should this instance go first, another takes the work
// over.
void DocumentStore::runTrigger(const Trigger &trigger, WriteEvent event, qint64 pendingId, int failures)
{
    std::weak_ptr<DocumentStore> weak = weak_from_this();
    runOneTrigger(shared_from_this(), trigger, event, [weak, trigger, event, pendingId, failures](bool done) {
        auto self = weak.lock();
        if (!self)
            return;
        if (done) {
            --self->ui_->runningTriggers;
            self->finishPending(pendingId);
            return;
        }
        const int delay = retryDelayMs(failures);
        qCInfo(lcFirebase) << "document store: the trigger for" << event.path << "runs again in" << delay
                           << "ms";
        QTimer::singleShot(delay, self->ui_->context.get(), [weak, trigger, event, pendingId, failures] {
            if (auto again = weak.lock())
                again->runTrigger(trigger, event, pendingId, failures + 1);
        });
    });
}

// Every trigger of the recorded work has succeeded: the record goes.
void DocumentStore::finishPending(qint64 pendingId)
{
    const auto it = ui_->pendingRuns.find(pendingId);
    if (it == ui_->pendingRuns.end() || --*it > 0)
        return;
    ui_->pendingRuns.erase(it);
    if (pendingId == 0)
        return;
    // The removal counts as running work until an engine has done it.
    ++ui_->runningTriggers;
    ui_->finished.append(pendingId);
    if (!ui_->removing)
        removeFinished();
}

// Clears the finished trigger work in one statement; what finishes meanwhile goes with the next. A
// clearing that fails is tried again later (left in place, the work would run again).
void DocumentStore::removeFinished(int failures)
{
    ui_->removing = true;
    const QList<qint64> ids = std::exchange(ui_->finished, {});
    const Target target = pick();
    std::weak_ptr<DocumentStore> weak = weak_from_this();
    target.worker->post([target, ids, weak, failures, owner = ui_->context.get()] {
        bool cleared = true;
        try {
            target.session->engine->removePendingTriggers(ids);
        } catch (const FirebaseException &error) {
            cleared = false;
            qCWarning(lcFirebase) << "document store: finished trigger work not cleared yet:" << error.what();
        }
        if (target.lane)
            --target.lane->load;
        QMetaObject::invokeMethod(
            owner,
            [weak, ids, cleared, failures] {
                auto self = weak.lock();
                if (!self)
                    return;
                if (!cleared) {
                    self->ui_->finished = ids + self->ui_->finished;
                    QTimer::singleShot(retryDelayMs(failures), self->ui_->context.get(), [weak, failures] {
                        if (auto again = weak.lock())
                            again->removeFinished(failures + 1);
                    });
                    return;
                }
                self->ui_->runningTriggers -= int(ids.size());
                self->ui_->removing = false;
                if (!self->ui_->finished.isEmpty())
                    self->removeFinished();
            },
            Qt::QueuedConnection);
    });
}

void DocumentStore::scheduleRecovery()
{
    if (!ui_->recoveryTimer) {
        ui_->recoveryTimer = std::make_unique<QTimer>();
        ui_->recoveryTimer->setInterval(kRecoveryIntervalMs);
        std::weak_ptr<DocumentStore> weak = weak_from_this();
        QObject::connect(ui_->recoveryTimer.get(), &QTimer::timeout, ui_->recoveryTimer.get(), [weak] {
            if (auto self = weak.lock())
                self->scheduleRecovery();
        });
        ui_->recoveryTimer->start();
    }
    if (ui_->recoveryScheduled)
        return;
    ui_->recoveryScheduled = true;
    ++ui_->recoveries;
    // After the current turn of the event loop: the other triggers installed with this one are in.
    std::weak_ptr<DocumentStore> weak = weak_from_this();
    QTimer::singleShot(0, ui_->context.get(), [weak] {
        if (auto self = weak.lock())
            self->recover();
    });
}

// Runs the trigger work that a killed instance recorded but never finished.
QCoro::Task<void> DocumentStore::recover()
{
    std::shared_ptr<DocumentStore> self = shared_from_this();
    ui_->recoveryScheduled = false;
    QList<PendingTrigger> orphaned;
    try {
        JobAwaiter<QList<PendingTrigger>> claim(worker_.get(), [this] {
            const QList<QStringList> patterns = impl_->triggerPatterns;
            return impl_->engine->claimOrphanedTriggers(
                [&patterns](const QString &path) { return matchesAny(patterns, path); });
        });
        orphaned = co_await claim;
    } catch (const FirebaseException &error) {
        qCWarning(lcFirebase) << "document store: looking for unfinished trigger work failed:"
                              << error.what();
    }
    if (!orphaned.isEmpty())
        qCInfo(lcFirebase) << "document store: finishing" << orphaned.size()
                           << "triggers left by a stopped instance";
    for (const PendingTrigger &pending : std::as_const(orphaned))
        runTriggers(pending.path, WriteOutcome { pending.before, pending.after }, pending.id);
    --ui_->recoveries;
}

QCoro::Task<void> DocumentStore::waitForTriggers()
{
    checkCaller();
    std::shared_ptr<DocumentStore> self = shared_from_this();
    // Triggers may start further triggers through their writes: wait until none runs and the
    // writes they made have been handed back.
    int quietRounds = 0;
    while (quietRounds < 3) {
        if (ui_->runningTriggers == 0 && ui_->recoveries == 0)
            ++quietRounds;
        else
            quietRounds = 0;
        JobAwaiter<int> roundTrip(worker_.get(), [] { return 0; });
        co_await roundTrip;
    }
}

} // namespace norvind::firebase
