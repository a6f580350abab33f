// The document store's core over a storage engine: checks and access rule, sentinels and merges
// resolved in the write's transaction, batches, transaction triggers, trigger work recorded with the
// write and finished after a crash, live listeners re-run on changes (their own process's and
// others') with the read rule checked again per delivered document. Written once for every engine:
// SQLite embedded (embedded_firestore.h), PostgreSQL in the server (postgres/postgres_store.h). All
// engine work runs on worker threads; the store serves the thread that opened it, and refuses calls
// from any other.
#pragma once

#include "firebase/firestore_backend.h"
#include "firebase/worker_thread.h"

#include <memory>
#include <vector>

namespace norvind::docstore {

// The store is written in the client interfaces\' terms: documents, queries, callers, errors.
using namespace norvind::firebase;

class StorageEngine;

class DocumentStore final : public FirestoreBackend, public std::enable_shared_from_this<DocumentStore> {
public:
    using EngineFactory = std::function<std::unique_ptr<StorageEngine>()>;

    // Makes the engine on a new worker thread named name; location names the database in messages
    // and lets callers tell stores apart (never a secret). Rethrows the engine's failure to open.
    // connections further engines from connectionEngine, each on a thread of its own, run the writes
    // and one-off reads side by side (for a database that takes concurrent writers, where each
    // commit waits for the disk); the first engine then follows the changes, reads the listened
    // documents and finds work left by stopped instances, while the listened queries run on the
    // further engines side by side (a slow one holds up its own listeners only).
    static std::shared_ptr<DocumentStore> create(QString name, QString location, EngineFactory engine,
        int connections = 0, EngineFactory connectionEngine = {});
    ~DocumentStore() override;

    QCoro::Task<RawDocument> getDocument(RequestContext context, QString path) override;
    QCoro::Task<QList<RawDocument>> runQuery(RequestContext context, QuerySpec query) override;
    QCoro::Task<qint64> countQuery(RequestContext context, QuerySpec query) override;
    QCoro::Task<WriteOutcome> write(RequestContext context, WriteRequest request) override;
    QCoro::Task<QList<WriteOutcome>> commitBatch(RequestContext context, QList<WriteRequest> writes) override;
    quint64 listenQuery(RequestContext context, QuerySpec query, QObject *receiver, QueryCallback onNext,
        ErrorCallback onError) override;
    quint64 listenDocument(RequestContext context, QString path, QObject *receiver, DocumentCallback onNext,
        ErrorCallback onError) override;
    void removeListener(quint64 id) override;
    bool isListenerActive(quint64 id) const override;

    void setAccessRule(AccessRule rule) override;
    // Runs of listened queries each caller (RequestContext::turnsOf) may have at once on the further
    // sessions; the next ones wait their turn (0, the default: no bound).
    void setListenedRunsPerCaller(int runs);
    void addTrigger(QString pattern, Trigger trigger) override;
    void addTransactionTrigger(QString pattern, TransactionTrigger trigger) override;
    QCoro::Task<void> waitForTriggers() override;
    // Also at the application's aboutToQuit.
    void close() override;
    bool isClosed() const { return closed_; }

    QString location() const { return location_; }

    struct Impl;

private:
    struct Session;
    struct Lane;
    struct Target;
    DocumentStore(QString name, QString location);
    // Where the next request runs: the least busy further engine, else the first.
    Target pick();
    // Runs change on every engine's session (the rule and triggers each keeps a copy of).
    void onEverySession(const std::function<void(Session &)> &change);
    void removeFinished(int failures = 0);
    // The store serves the thread that opened it: a call from another thread, or after close(),
    // is refused with an error before anything reaches the workers.
    void checkCaller() const;
    void stopThreads();
    quint64 listen(RequestContext context, bool isQuery, QuerySpec query, QString path, QObject *receiver,
        QueryCallback onQuery, DocumentCallback onDocument, ErrorCallback onError);
    void runTriggers(const QString &path, const WriteOutcome &outcome, qint64 pendingId);
    void runTrigger(const Trigger &trigger, WriteEvent event, qint64 pendingId, int failures);
    void finishPending(qint64 pendingId);
    void scheduleRecovery();
    QCoro::Task<void> recover();

    QString location_;
    QThread *owner_ = nullptr;
    bool closed_ = false;
    std::unique_ptr<Impl> impl_; // touched on the worker thread only
    std::unique_ptr<WorkerThread> worker_;
    std::vector<std::unique_ptr<Lane>> lanes_;
    struct UiState;
    std::unique_ptr<UiState> ui_; // touched on the owner thread only
};

} // namespace norvind::docstore
