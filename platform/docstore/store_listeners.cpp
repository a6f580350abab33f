// The store's live listeners: their start and removal, the re-runs on changes (this process's and
// others'), listened queries run on the further sessions, and the delivery of snapshots and errors
// to the receivers' threads.
#include "docstore/document_store_impl.h"

#include "docstore/logging.h"

#include <QDebug>
#include <QThread>

namespace norvind::docstore {

namespace {

// While the listeners' receivers still have snapshots of the last round to take, the next round waits
// and looks again this often, for this long at most (a receiver's thread may be busy elsewhere).
constexpr int kBacklogRecheckMs = 1;
constexpr int kMaxBacklogWaitMs = 50;
// A listened query whose run exceeds the engine's time limit this many times in a row ends its
// listeners with that error; one the database could not be reached for runs again after a pause.
constexpr int kMaxQueryTimeouts = 3;
constexpr int kUnreachableRetryMs = 500;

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

} // namespace

void DocumentStore::Impl::scheduleProcess()
{
    if (processScheduled)
        return;
    processScheduled = true;
    worker->post([this] {
        processScheduled = false;
        processChanges();
    });
}

void DocumentStore::Impl::deliverQuery(Listener &listener, QList<RawDocument> docs)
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

void DocumentStore::Impl::deliverDocument(Listener &listener, RawDocument doc)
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

void DocumentStore::Impl::deliverError(quint64 id, const FirebaseException &error)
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

void DocumentStore::Impl::checkStillReadable(const Listener &listener, const RawDocument &doc)
{
    AccessRequest request;
    request.kind = AccessRequest::Kind::Get;
    request.path = doc.path;
    request.resource = doc.data;
    check(listener.context, request);
}

void DocumentStore::Impl::showQuery(Listener &listener, QList<RawDocument> docs)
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

DocumentStore::Impl::QueryRun *DocumentStore::Impl::queryRun(const QuerySpec &query)
{
    const auto list = queryRuns.find(query.collection);
    if (list == queryRuns.end())
        return nullptr;
    for (QueryRun &run : *list)
        if (run.query == query)
            return &run;
    return nullptr;
}

void DocumentStore::Impl::forgetQueryRun(const QuerySpec &query)
{
    const auto list = queryRuns.find(query.collection);
    if (list == queryRuns.end())
        return;
    list->removeIf([&query](const QueryRun &run) { return run.query == query; });
    if (list->isEmpty())
        queryRuns.erase(list);
}

QList<quint64> DocumentStore::Impl::listenersOf(const QuerySpec &query) const
{
    QList<quint64> ids;
    for (auto it = listeners.cbegin(); it != listeners.cend(); ++it)
        if (it->isQuery && it->query == query)
            ids.append(it.key());
    return ids;
}

void DocumentStore::Impl::requestRun(const QuerySpec &query)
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

void DocumentStore::Impl::startRun(QueryRun &run)
{
    run.again = false;
    if (!takeTurn(run)) {
        if (!run.waitingSince)
            run.waitingSince = ++waitingRuns;
        return;
    }
    run.waitingSince = 0;
    run.running = true;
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
    if (!handed) {
        run.running = false;
        releaseTurn(run, false); // the store closes: nothing more starts
    }
}

bool DocumentStore::Impl::takeTurn(QueryRun &run)
{
    if (runsPerCaller <= 0)
        return true;
    QString free;
    const QList<quint64> ids = listenersOf(run.query);
    for (quint64 id : ids) {
        const QString &caller = listeners.constFind(id)->context.turnsOf;
        if (caller.isEmpty())
            return true; // a listener that is not counted
        if (free.isEmpty() && turnsTaken.value(caller) < runsPerCaller)
            free = caller;
    }
    if (ids.isEmpty())
        return true; // it ends unread (finishRun)
    if (free.isEmpty())
        return false;
    ++turnsTaken[free];
    run.turnOf = free;
    return true;
}

void DocumentStore::Impl::releaseTurn(QueryRun &run, bool handOn)
{
    if (run.turnOf.isEmpty())
        return;
    const QString caller = std::exchange(run.turnOf, {});
    const auto taken = turnsTaken.find(caller);
    if (--*taken <= 0)
        turnsTaken.erase(taken);
    // The caller's turn goes to its run that has waited longest (which may take another of its
    // callers' turns instead, so the next one is looked for while a turn is free).
    while (handOn && turnsTaken.value(caller) < runsPerCaller) {
        QueryRun *next = nullptr;
        for (const Listener &listener : std::as_const(listeners)) {
            if (!listener.isQuery || listener.context.turnsOf != caller)
                continue;
            QueryRun *waiting = queryRun(listener.query);
            if (waiting && waiting->waitingSince && (!next || waiting->waitingSince < next->waitingSince))
                next = waiting;
        }
        if (!next)
            return;
        startRun(*next); // changes no list of runs
    }
}

void DocumentStore::Impl::finishRun(
    const QuerySpec &query, std::optional<QList<RawDocument>> docs, std::optional<FirebaseException> error)
{
    QueryRun *run = queryRun(query);
    if (run) {
        // Its turn goes on at once to the runs waiting for one, before this one may run again.
        run->running = false;
        releaseTurn(*run);
    }
    const QList<quint64> ids = listenersOf(query);
    if (!run || ids.isEmpty()) {
        forgetQueryRun(query);
        return;
    }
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
            qCWarning(lcDocstore) << "document store: a listened query on" << query.collection
                                  << "kept exceeding its time limit; its listeners end";
        for (quint64 id : ids)
            deliverError(id, *error);
        forgetQueryRun(query);
        return;
    }
    run->timeouts = 0;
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
    // A change came while it ran: it runs again once the receivers have taken these snapshots, as a
    // round of changes waits for them (one run per delivery, not one per change).
    if (QueryRun *next = queryRun(query); next && next->again) {
        runsWaiting = true;
        processChanges();
    }
}

bool DocumentStore::Impl::refresh(quint64 id, RoundReads *round)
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

void DocumentStore::Impl::processChanges()
{
    // A change noticed while the store closes may arrive after its engine is gone.
    if (!engine)
        return;
    ChangeSet changes;
    try {
        changes = engine->takeChanges();
    } catch (const FirebaseException &error) {
        qCWarning(lcDocstore) << "document store: reading changes failed:" << error.what();
        return;
    }
    changes.unite(std::exchange(ownChanges, {}));
    if (listeners.isEmpty() || (changes.isEmpty() && !runsWaiting))
        return;
    if (undelivered->load() == 0 || (backlogSince.isValid() && backlogSince.elapsed() >= kMaxBacklogWaitMs)) {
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
    if (std::exchange(runsWaiting, false))
        for (QList<QueryRun> &runs : queryRuns)
            for (QueryRun &run : runs)
                if (run.again && !run.running)
                    startRun(run);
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

} // namespace norvind::docstore
