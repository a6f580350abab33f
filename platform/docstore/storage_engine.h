// The storage engine under the document store's core: where documents, their field index, the
// change signal and the pending trigger work are kept. The core (document_store.h) holds the
// semantics (rules, sentinels, merges, listeners, triggers); an engine only stores and finds. Every
// call runs on the store's worker thread. Failures are FirebaseExceptions ("unavailable" while the
// database cannot be reached, "internal" otherwise), or RetryTransaction inside a write transaction
// that lost a race with another writer and may simply run again.
#pragma once

#include "firebase/firestore_backend.h"

#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace norvind::docstore {

// The store is written in the client interfaces\' terms: documents, queries, callers, errors.
using namespace norvind::firebase;

struct StoredDocument {
    qint64 id = 0; // the engine's row
    DocumentData data;
};

// Documents written since an engine was last asked; all: anything may have changed (a reconnect,
// a pruned log), so every listener is run again.
struct ChangeSet {
    QSet<QString> paths;
    QSet<QString> parents;
    bool all = false;
    bool isEmpty() const { return !all && paths.isEmpty(); }
    void unite(const ChangeSet &other)
    {
        paths.unite(other.paths);
        parents.unite(other.parents);
        all = all || other.all;
    }
};

// Trigger work recorded with the write that caused it, until its triggers have run.
struct PendingTrigger {
    qint64 id = 0;
    QString path;
    std::optional<DocumentData> before;
    std::optional<DocumentData> after;
};

struct RetryTransaction { };

// A document path's last segment (its name) and the path of its collection.
inline QString lastSegment(const QString &path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

inline QString parentPath(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash);
}

class StorageEngine {
public:
    virtual ~StorageEngine() = default;

    // Called once on the worker thread before any other call. wake() asks the core to collect
    // changes (takeChanges()) made by other processes; context lives on the worker thread, for
    // timers and notifiers.
    virtual void start(QObject *context, std::function<void()> wake) = 0;
    // Whether anything listens: an engine that polls for other processes' writes does so only then.
    virtual void setWatching(bool watching) = 0;
    // Whether the last failure ("unavailable") came from a session the database dropped (a restart):
    // a request that committed nothing may then run once more, on a fresh session.
    virtual bool sessionLost() const { return false; }
    // Called from another thread: stops the statement the engine runs now, where it can (the call
    // running it fails); nothing happens while none runs.
    virtual void cancelRunning() { }
    // The changes since the last call, by this process and others.
    virtual ChangeSet takeChanges() = 0;

    // A write transaction; load(forUpdate) inside it keeps other writers off the document until the
    // commit.
    virtual void begin() = 0;
    virtual void commit() = 0;
    virtual void rollback() noexcept = 0;

    virtual std::optional<StoredDocument> load(const QString &path, bool forUpdate) = 0;
    // Inside a write transaction, a document found is locked as load(forUpdate) locks it (a new
    // document filed under it checks its parent this way: the parent cannot go before the commit).
    virtual bool exists(const QString &path) = 0;
    // Every document filed under path (in its sub-collections, at any depth), by path, locked as
    // load(forUpdate) locks.
    virtual QList<std::pair<QString, StoredDocument>> loadDescendants(const QString &path) = 0;
    // Stores a document (a new row when stored is none) with its field index, and records the change
    // for listeners. encoded is codec::encode(data).
    virtual void put(const QString &path, const std::optional<StoredDocument> &stored,
        const DocumentData &data, const QByteArray &encoded, const QDateTime &time)
        = 0;
    virtual void erase(const QString &path, const StoredDocument &stored) = 0;

    // Queries as the core validated them: equality filters, one order (rank, value, then document
    // name), a start-after cursor and a limit.
    virtual QList<RawDocument> query(const QuerySpec &query) = 0;
    virtual qint64 count(const QuerySpec &query) = 0;

    // Pending trigger work, written in the write's own transaction; finished work goes in batches.
    virtual qint64 addPendingTrigger(const PendingTrigger &pending) = 0;
    virtual void removePendingTriggers(const QList<qint64> &ids) = 0;
    // Takes over the pending work of store instances that are gone (a killed process), for the paths
    // matches() accepts, and hands it back; never work that a live instance is still doing.
    virtual QList<PendingTrigger> claimOrphanedTriggers(const std::function<bool(const QString &)> &matches)
        = 0;
};

} // namespace norvind::docstore
