// The store's asynchronous triggers: trigger work recorded with the write and run after the commit,
// retried until it succeeds, cleared once finished, and taken over from instances that stopped.
#include "docstore/document_store_impl.h"

#include "docstore/logging.h"

#include <QDebug>

#include <algorithm>

namespace norvind::docstore {

namespace {

// How often trigger work left by a killed instance is looked for while triggers are installed.
constexpr int kRecoveryIntervalMs = 10000;
// Failed trigger work runs again after the first delay, twice as long after each further failure.
constexpr int kFirstRetryDelayMs = 250;
constexpr int kMaxRetryDelayMs = 60000;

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
        qCWarning(lcDocstore) << "document store: trigger for" << event.path << "failed:" << error.what();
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
        qCInfo(lcDocstore) << "document store: the trigger for" << event.path << "runs again in" << delay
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
            qCWarning(lcDocstore) << "document store: finished trigger work not cleared yet:" << error.what();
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
        qCWarning(lcDocstore) << "document store: looking for unfinished trigger work failed:"
                              << error.what();
    }
    if (!orphaned.isEmpty())
        qCInfo(lcDocstore) << "document store: finishing" << orphaned.size()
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

} // namespace norvind::docstore
