// The document store's public face: opening over its engines, the thread checks, closing, where a
// request runs, and the reads and writes handed to the sessions.
#include "docstore/document_store_impl.h"

#include "docstore/logging.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSemaphore>
#include <QThread>

namespace norvind::docstore {

namespace {

// How often the reads running on the further sessions are looked at for requesters that have gone.
constexpr int kAbandonedCheckMs = 200;

} // namespace

// Opens the first engine on its worker and blocks until it has started, ties close() to
// aboutToQuit, then opens each further engine in turn, blocking on each. The hand-off of listened
// runs and the check for abandoned reads are set up only when further engines exist.
std::shared_ptr<DocumentStore> DocumentStore::create(
    QString name, QString location, EngineFactory engine, int connections, EngineFactory connectionEngine)
{
    // The constructor is private, so std::make_shared cannot reach it and the store is made with
    // new.
    std::shared_ptr<DocumentStore> store(new DocumentStore(name, std::move(location)));
    std::exception_ptr error;
    QSemaphore done;
    Impl *impl = store->impl_.get();
    // The job captures error and done by reference; that holds only because done.acquire() below
    // waits until the job has released.
    store->worker_->post([&] {
        try {
            impl->engine = engine();
            impl->engine->start(impl->worker->receiver(), [impl] { impl->processChanges(); });
        } catch (...) {
            // An engine that failed to start is dropped, so the store holds no engine when the
            // error is rethrown.
            impl->engine.reset();
            error = std::current_exception();
        }
        done.release();
    });
    // The opening thread waits here until the job has run, whatever its result.
    done.acquire();
    if (error)
        std::rethrow_exception(error);
    // Without a QCoreApplication nothing closes the store at quit; close() or the destructor must
    // do it.
    if (QCoreApplication *application = QCoreApplication::instance()) {
        // A weak pointer keeps the connection from holding the store alive. The receiver
        // ui_->context is replaced in close(), which ends the connection.
        std::weak_ptr<DocumentStore> weak = store;
        QObject::connect(application, &QCoreApplication::aboutToQuit, store->ui_->context.get(), [weak] {
            if (auto self = weak.lock())
                self->close();
        });
    }
    // With zero or fewer connections no lane is made and pick() always gives the first engine.
    // With 2, the threads are named "<name> 1" and "<name> 2".
    for (int i = 0; i < connections; ++i) {
        auto lane = std::make_unique<Lane>();
        lane->worker = std::make_unique<WorkerThread>(name + QLatin1Char(' ') + QString::number(i + 1));
        lane->session = std::make_unique<Session>();
        Lane *raw = lane.get();
        store->lanes_.push_back(std::move(lane));
        // The same error and done are reused: each release is matched by an acquire before the
        // next lane starts.
        raw->worker->post([&] {
            try {
                raw->session->engine = connectionEngine();
            } catch (...) {
                error = std::current_exception();
            }
            done.release();
        });
        done.acquire();
        // On rethrow the only owner, store, goes during unwinding, and its destructor stops the
        // lanes already made.
        if (error)
            std::rethrow_exception(error);
    }
    if (!store->lanes_.empty()) {
        DocumentStore *raw = store.get();
        // runAside is installed on the first worker, the only thread that touches impl. The post
        // is not awaited.
        store->worker_->post([raw, impl] {
            impl->runAside = [raw, impl](std::function<void(Session &)> job) {
                // asideMutex pairs with stopThreads() setting closing, so no job is posted to a
                // lane once stopping has begun.
                const std::lock_guard<std::mutex> lock(impl->asideMutex);
                if (impl->closing)
                    return false;
                // pick() raises the chosen lane's load, and the posted job lowers it again when it
                // ends.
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
                    // runningFor is set by Target::run only while a watched job runs. It is reset
                    // after cancelling, so a read is cancelled at most once.
                    if (lane->runningFor && lane->runningFor->load()) {
                        lane->session->engine->cancelRunning();
                        lane->runningFor.reset();
                    }
                }
            });
        // Every 200 ms on the owner thread, so an abandoned read may run up to that long before it
        // is cancelled.
        store->ui_->abandonedCheck->start(kAbandonedCheckMs);
    }
    return store;
}

// owner_ is the thread that checkCaller() accepts from now on.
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
        qCCritical(lcDocstore) << "document store: called from a thread other than the one that opened it";
        throw FirebaseException(QStringLiteral("failed-precondition"),
            QStringLiteral("The document store serves only the thread that opened it."));
    }
    if (closed_)
        throw FirebaseException(
            QStringLiteral("unavailable"), QStringLiteral("The document store is closed."));
}

void DocumentStore::close()
{
    // A repeated close() returns before checkCaller(), so it never throws, even from another
    // thread.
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
    // Sinks are marked inactive before the workers stop, for deliveries still in flight.
    for (const std::shared_ptr<Sink> &sink : std::as_const(ui_->sinks))
        sink->active = false;
    ui_->abandonedCheck.reset();
    {
        // No query run is handed to a further session once they stop.
        const std::lock_guard<std::mutex> lock(impl_->asideMutex);
        impl_->closing = true;
    }
    // After close() this returns early when the destructor calls it again.
    if (!worker_->isRunning())
        return; // stopped already (closed)
    // Clears a session's rule, transaction triggers and engine. It is posted to the session's own
    // thread, so the engine is destroyed where it ran.
    const auto release = [](Session *session) {
        session->rule = {};
        session->transactionTriggers.clear();
        session->engine.reset();
    };
    for (const std::unique_ptr<Lane> &lane : lanes_) {
        // Posted before shutdown so that it runs after the jobs already queued on that lane.
        lane->worker->post([release, session = lane->session.get()] { release(session); });
        lane->worker->shutdown();
    }
    lanes_.clear();
    // The first session's listeners and engine go last, on the first worker, after every lane has
    // stopped.
    worker_->post([release, impl = impl_.get()] {
        impl->listeners.clear();
        release(impl);
    });
    worker_->shutdown();
}

DocumentStore::Target DocumentStore::pick()
{
    // Without lanes the target has no lane, so Target::run neither counts load nor watches for
    // abandonment.
    if (lanes_.empty())
        return { worker_.get(), impl_.get(), nullptr };
    // Ties go to the earliest lane: with loads {1, 0, 0} the second lane is chosen.
    Lane *best = lanes_.front().get();
    for (const std::unique_ptr<Lane> &lane : lanes_)
        if (lane->load < best->load)
            best = lane.get();
    ++best->load;
    return { best->worker.get(), best->session.get(), best };
}

// Blocks until every session has applied change; change is captured by reference, which is why the
// call waits.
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
    // One release per lane plus one for the first session: with 2 lanes, acquire(3).
    done.acquire(int(lanes_.size()) + 1);
}

QCoro::Task<RawDocument> DocumentStore::getDocument(RequestContext context, QString path)
{
    checkCaller();
    // self keeps the store alive while the coroutine is suspended.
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
    // A single write is a batch of one, so it shares the transaction, triggers and listener paths
    // of commitBatch.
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
    // No abandoned flag is passed, so the timer never cancels a write.
    JobAwaiter<CommitResult> job = target.run<CommitResult>([context, writes, listening](Session &session) {
        CommitResult result = session.write(context, writes);
        if (listening) {
            listening->ownChanges.unite(result.changes);
            listening->scheduleProcess();
        }
        return result;
    });
    const CommitResult result = co_await job;
    // Asynchronous triggers run only once the commit has returned, one call per fired write.
    for (const FiredWrite &fired : result.fired)
        runTriggers(fired.path, fired.outcome, fired.pendingId);
    co_return result.outcomes;
}

void DocumentStore::setAccessRule(AccessRule rule)
{
    checkCaller();
    // The rule is copied into each session; the call returns only after all of them hold it.
    onEverySession([&rule](Session &session) { session.rule = rule; });
}

void DocumentStore::setListenedRunsPerCaller(int runs)
{
    checkCaller();
    // Posted and not awaited; a negative value clamps to 0, no bound, so -3 becomes 0.
    worker_->post([this, runs] { impl_->runsPerCaller = qMax(0, runs); });
}

} // namespace norvind::docstore
