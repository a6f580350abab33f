// The document store's inner state, shared by its parts: the sessions (one engine and the requests
// run over it), the first session's listeners, the further engines' lanes and the owner thread's
// state. Private to platform/docstore.
#pragma once

#include "docstore/document_store.h"
#include "docstore/storage_engine.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <atomic>
#include <mutex>
#include <optional>

namespace norvind::docstore {

// Whether path matches pattern ("{name}" segments match any one and are put in params).
bool matchPattern(const QStringList &pattern, const QStringList &segments, QHash<QString, QString> *params);
bool matchesAny(const QList<QStringList> &patterns, const QString &path);

// A listener's receiver and callbacks, shared by the owner's thread and the first session's.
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

struct CommitResult {
    QList<WriteOutcome> outcomes;
    QList<FiredWrite> fired;
    ChangeSet changes;
};

// One engine and the requests run over it, on its own thread: checks, reads, write transactions.
// Each session holds its own copy of the rule and the triggers, installed before requests come.
struct DocumentStore::Session {
    std::unique_ptr<StorageEngine> engine;
    AccessRule rule;
    // Patterns of the asynchronous triggers: a matching write records its trigger work.
    QList<QStringList> triggerPatterns;
    QList<std::pair<QStringList, TransactionTrigger>> transactionTriggers;

    void check(const RequestContext &context, AccessRequest request);
    RawDocument read(const QString &path);
    bool isLostSession(const FirebaseException &error) const;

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
    static void checkAwaited(const RequestContext &context);
    RawDocument get(const RequestContext &context, const QString &path);
    void checkQuery(const RequestContext &context, const QuerySpec &q);

    // Commits the writes in one transaction: all of them, or none when one fails. A transaction
    // that lost a race with another writer runs again from the start.
    CommitResult write(const RequestContext &context, const QList<WriteRequest> &requests);

    // The document (when it exists) and then everything filed under it, deepest first: each
    // deletion moves its counters (whose documents may go later in the same transaction). The
    // listing runs again until it finds nothing new: a document filed meanwhile under one the
    // previous listing locked committed before that lock was granted, so it shows now, and nothing
    // can be filed under a locked document any more (its creation checks its parent in its own
    // transaction, and sees it deleted).
    WriteOutcome deleteTree(const RequestContext &context, const WriteRequest &request, int depth,
        CommitResult *result, ChangeSet *changes);

    // The rules decide before a write is told that its document exists or not: a caller who may not
    // write the path learns nothing of what is stored there.
    void checkAsIfAbsent(const RequestContext &context, const WriteRequest &request, AccessRequest::Kind kind,
        const QDateTime &now);

    WriteOutcome writeInTransaction(const RequestContext &context, const WriteRequest &request, int depth,
        CommitResult *result, ChangeSet *changes);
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
        bool again = false; // a change came while it ran (or waited for the last snapshots' taking)
        int timeouts = 0; // in a row
        QString turnOf {}; // whose turn it runs in; empty: none
        quint64 waitingSince = 0; // while it waits for a turn: its place in the line (0: not waiting)
    };
    QHash<QString, QList<QueryRun>> queryRuns; // by collection
    bool runsWaiting = false; // some ended with a change to run again for

    // Each caller's listened queries run at most runsPerCaller at once (0: no bound), so that one
    // caller listening to many costly queries keeps only a few of the database's processors busy on
    // every change. A run takes a turn of one of its listeners' callers; when none has one free, it
    // waits, and turns come free to the runs that waited longest. A waiting run reads the newest
    // state when it goes: its listeners get every change, later.
    int runsPerCaller = 0;
    QHash<QString, int> turnsTaken; // by caller
    quint64 waitingRuns = 0; // runs that have waited for a turn so far
    // Hands a job to a further session's thread; none without further sessions, false once the
    // store is closing.
    std::function<bool(std::function<void(Session &)>)> runAside;
    std::mutex asideMutex;
    bool closing = false; // under asideMutex

    void scheduleProcess();
    void deliverQuery(Listener &listener, QList<RawDocument> docs);
    void deliverDocument(Listener &listener, RawDocument doc);
    void deliverError(quint64 id, const FirebaseException &error);

    // A listener was allowed when it started, but a document may since have changed into one its
    // caller may not read (created or rewritten by someone else): each changed document is checked
    // again, and a refusal ends the listening as a refused start would.
    void checkStillReadable(const Listener &listener, const RawDocument &doc);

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
    void showQuery(Listener &listener, QList<RawDocument> docs);
    QueryRun *queryRun(const QuerySpec &query);
    void forgetQueryRun(const QuerySpec &query);
    QList<quint64> listenersOf(const QuerySpec &query) const;

    // Asks for a run of a listened query on a further session.
    void requestRun(const QuerySpec &query);
    // Starts the run, or lets it wait for a turn.
    void startRun(QueryRun &run);
    bool takeTurn(QueryRun &run);
    // Gives back the run's turn; with handOn, the caller's run that waited longest starts in it.
    void releaseTurn(QueryRun &run, bool handOn = true);

    void finishRun(const QuerySpec &query, std::optional<QList<RawDocument>> docs,
        std::optional<FirebaseException> error);

    // Runs a listener's query again and delivers what changed. True unless the engine could not be
    // reached (the listener is then run again once it can).
    bool refresh(quint64 id, RoundReads *round = nullptr);

    // Re-runs the listeners whose collection or document changed since the last look, by this
    // process or another. Under load, changes that come while the receivers are still taking the last
    // round's snapshots wait and are looked at together: a listener gets the newest state, not every
    // state in between, and the receivers' thread is not buried under snapshots already outdated.
    void processChanges();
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

} // namespace norvind::docstore
