// The embedded document store: one SQLite database (WAL) in the data folder. Documents are typed
// JSON; every write is one transaction, so a killed process leaves no torn document. A change log
// table, polled cheaply through SQLite's data_version, tells live queries of writes made by other
// processes on the same database. All disk work runs on one worker thread.
#pragma once

#include "firebase/firestore_backend.h"
#include "firebase/worker_thread.h"

#include <QHash>
#include <QObject>

#include <memory>

namespace norvind::firebase {

class EmbeddedFirestore final : public FirestoreBackend,
                                public std::enable_shared_from_this<EmbeddedFirestore> {
public:
    static constexpr const char *kFileName = "documents.sqlite3";

    // The store of a database file, shared by every caller in this process. Throws
    // FirebaseException "unavailable" when the database cannot be opened.
    static std::shared_ptr<EmbeddedFirestore> open(const QString &databaseFile);
    ~EmbeddedFirestore() override;

    QCoro::Task<RawDocument> getDocument(RequestContext context, QString path) override;
    QCoro::Task<QList<RawDocument>> runQuery(RequestContext context, QuerySpec query) override;
    QCoro::Task<qint64> countQuery(RequestContext context, QuerySpec query) override;
    QCoro::Task<WriteOutcome> write(RequestContext context, WriteRequest request) override;
    quint64 listenQuery(RequestContext context, QuerySpec query, QObject *receiver, QueryCallback onNext,
        ErrorCallback onError) override;
    quint64 listenDocument(RequestContext context, QString path, QObject *receiver, DocumentCallback onNext,
        ErrorCallback onError) override;
    void removeListener(quint64 id) override;
    bool isListenerActive(quint64 id) const override;

    void setAccessRule(AccessRule rule) override;
    void addTrigger(QString pattern, Trigger trigger) override;
    QCoro::Task<void> waitForTriggers() override;

    QString databaseFile() const { return file_; }
    // How often other processes' writes are looked for while something listens.
    static constexpr int kPollIntervalMs = 20;

    struct Impl;

private:
    explicit EmbeddedFirestore(QString file);
    quint64 listen(RequestContext context, bool isQuery, QuerySpec query, QString path, QObject *receiver,
        QueryCallback onQuery, DocumentCallback onDocument, ErrorCallback onError);
    void runTriggers(const QString &path, const WriteOutcome &outcome);

    QString file_;
    std::unique_ptr<Impl> impl_; // touched on the worker thread only
    std::unique_ptr<WorkerThread> worker_;
    struct UiState;
    std::unique_ptr<UiState> ui_; // touched on the owner thread only
};

} // namespace norvind::firebase
