// The SQLite storage engine: schema, documents and field index, queries over the index, the change
// log polled through data_version, and pending trigger work owned by live store instances.
#include "docstore/sqlite_engine.h"

#include "docstore/logging.h"
#include "docstore/query_sql.h"
#include "firebase/document_codec.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>

#include <sqlite/sqlite.h>

#include <sqlite3.h>

namespace norvind::docstore {

namespace {

// How many of the newest change-log rows survive a prune, which runs on every 1000th insert: at
// seq 21000 every row with seq <= 1000 is deleted, leaving 20000.
constexpr qint64 kChangeLogKeep = 20000;

// Every engine failure leaves through here as a FirebaseException whose code is the store's error
// code; being noreturn, callers need no return after it.
[[noreturn]] void fail(const QString &code, const QString &message)
{
    throw FirebaseException(code, message);
}

// A cached statement lent for one use and reset when the use ends; SQLite's errors become the
// store's: a lock held past the busy timeout is "unavailable", anything else "internal".
class Statement {
public:
    // Wraps a statement from the prepare() cache, so two Statement objects built from the same SQL
    // text would share one sqlite statement; every use here ends, and resets it, before the next
    // one with that text begins.
    explicit Statement(sqlite::Statement &statement)
        : statement_(statement)
    { }
    ~Statement() { statement_.reset(); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    // Doubles, strings and byte arrays keep their type. Invalid and null variants become SQL NULL.
    // Every other type, such as booleans and integers, is bound as its toLongLong() value.
    void bind(int index, const QVariant &value)
    {
        try {
            switch (value.typeId()) {
            case QMetaType::Double:
                statement_.bindDouble(index, value.toDouble());
                break;
            case QMetaType::QString:
                statement_.bind(index, value.toString());
                break;
            case QMetaType::QByteArray:
                statement_.bindUtf8(index, value.toByteArray());
                break;
            case QMetaType::UnknownType:
            case QMetaType::Nullptr:
                statement_.bindNull(index);
                break;
            default:
                statement_.bind(index, value.toLongLong());
            }
        } catch (const sqlite::Error &error) {
            fail(QStringLiteral("internal"), QString::fromStdString(error.message()));
        }
    }
    void bindAll(const QVariantList &values)
    {
        // SQLite numbers parameters from 1, so list item i goes to parameter i + 1; this matches
        // the "?" placeholders that buildQuerySql emits in order.
        for (int i = 0; i < values.size(); ++i)
            bind(i + 1, values.at(i));
    }
    // True while a row is available.
    bool step()
    {
        try {
            // A busy error means another connection held the lock past the busy timeout set in
            // openDatabase, and is reported as "unavailable" so that it can be retried. Any other
            // error is "internal".
            return statement_.step();
        } catch (const sqlite::Error &error) {
            if (error.busy())
                fail(QStringLiteral("unavailable"), QStringLiteral("the database is busy"));
            fail(QStringLiteral("internal"), QString::fromStdString(error.message()));
        }
    }
    qint64 int64(int column) const { return statement_.int64(column); }
    QByteArray bytes(int column) const { return statement_.bytes(column); }
    QString text(int column) const { return statement_.text(column); }
    bool isNull(int column) const { return statement_.isNull(column); }

private:
    sqlite::Statement &statement_;
};

class SqliteEngine final : public StorageEngine {
public:
    // owner_ is a random 64-bit number in hex, unique per instance. It names this instance's lock
    // file and marks the pending trigger rows the instance writes.
    explicit SqliteEngine(const QString &file)
        : instancesFolder_(file + QStringLiteral("-instances"))
        , owner_(QString::number(QRandomGenerator::system()->generate64(), 16))
    {
        openDatabase(file);
        // The lock held while this instance lives tells others its trigger work is not orphaned.
        QDir().mkpath(instancesFolder_);
        // Locks of instances that are gone go (their unfinished work is still found by its owner).
        const QStringList locks = QDir(instancesFolder_).entryList({ QStringLiteral("*.lock") }, QDir::Files);
        // With a stale time of 0 and no wait, tryLock succeeds only on a lock file whose holder is
        // gone, and unlocking it removes the file; locks of live instances fail the try and stay.
        for (const QString &lock : locks) {
            QLockFile stale(instancesFolder_ + QLatin1Char('/') + lock);
            stale.setStaleLockTime(0);
            if (stale.tryLock(0))
                stale.unlock();
        }
        // Held until the engine is destroyed; claimOrphanedTriggers in other instances takes a
        // failed tryLock on this file as proof that this instance is alive.
        ownerLock_ = std::make_unique<QLockFile>(lockPath(owner_));
        ownerLock_->setStaleLockTime(0);
        if (!ownerLock_->tryLock(0))
            qCWarning(lcDocstore) << "document store: the instance lock cannot be taken:" << lockPath(owner_);
    }

    ~SqliteEngine() override { delete poll_; }
    SqliteEngine(const SqliteEngine &) = delete;
    SqliteEngine &operator=(const SqliteEngine &) = delete;

    void start(QObject *context, std::function<void()> wake) override
    {
        poll_ = new QTimer(context);
        poll_->setInterval(kSqlitePollIntervalMs);
        QObject::connect(poll_, &QTimer::timeout, poll_, [this, wake = std::move(wake)] {
            try {
                if (currentDataVersion() != dataVersion_)
                    wake();
            } catch (const FirebaseException &error) {
                qCWarning(lcDocstore) << "document store: polling for changes failed:" << error.what();
            }
        });
    }

    void setWatching(bool watching) override
    {
        // Assumes start() has run; poll_ is created there.
        if (!watching)
            poll_->stop();
        else if (!poll_->isActive())
            poll_->start();
    }

    // Returns the paths and parents logged after lastSeq_, and advances lastSeq_ to the last row
    // read. dataVersion_ is read first, so a commit that lands during the read wakes the poller
    // again rather than being lost.
    ChangeSet takeChanges() override
    {
        ChangeSet changes;
        dataVersion_ = currentDataVersion();
        {
            Statement first = prepare("SELECT coalesce(min(seq), 0) FROM changes");
            // Example: lastSeq_ = 100 but the oldest surviving row is 20001, so rows 101 to 20000
            // were pruned unseen and the caller must treat everything as changed. An empty table
            // yields 0 and never sets all.
            if (first.step() && first.int64(0) > lastSeq_ + 1)
                changes.all = true; // the log was pruned past what this connection saw
        }
        Statement stmt = prepare("SELECT seq, path, parent FROM changes WHERE seq > ? ORDER BY seq");
        stmt.bind(1, lastSeq_);
        while (stmt.step()) {
            lastSeq_ = stmt.int64(0);
            changes.paths.insert(stmt.text(1));
            changes.parents.insert(stmt.text(2));
        }
        return changes;
    }

    // IMMEDIATE takes the write lock at once, so a conflict shows up here as busy (unavailable)
    // and not partway through the writes. SQLite cannot nest it, so begin() must not run inside an
    // open transaction.
    void begin() override { exec("BEGIN IMMEDIATE"); }
    void commit() override { exec("COMMIT"); }
    void rollback() noexcept override { db_.executeQuietly("ROLLBACK"); }

    // The flag is unused, since this engine's write transaction already holds the database-wide
    // write lock.
    std::optional<StoredDocument> load(const QString &path, bool) override
    {
        Statement stmt = prepare("SELECT id, data FROM documents WHERE path = ?");
        stmt.bind(1, path);
        if (!stmt.step())
            return std::nullopt;
        return StoredDocument { stmt.int64(0), codec::decode(stmt.bytes(1)) };
    }

    bool exists(const QString &path) override
    {
        Statement stmt = prepare("SELECT 1 FROM documents WHERE path = ?");
        stmt.bind(1, path);
        return stmt.step();
    }

    QList<std::pair<QString, StoredDocument>> loadDescendants(const QString &path) override
    {
        // The paths that start with path + "/": '0' follows '/' in the byte order of the index.
        Statement stmt
            = prepare("SELECT path, id, data FROM documents WHERE path >= ? AND path < ? ORDER BY path");
        // Example: path "a/b" scans ["a/b/", "a/b0"), matching "a/b/c" and "a/b/c/d" but not
        // "a/bc" or "a/b" itself.
        stmt.bindAll({ path + QLatin1Char('/'), path + QLatin1Char('0') });
        QList<std::pair<QString, StoredDocument>> found;
        while (stmt.step())
            found.append({ stmt.text(0), StoredDocument { stmt.int64(1), codec::decode(stmt.bytes(2)) } });
        return found;
    }

    // An update keeps the row id and replaces every field row of the document; an insert takes the
    // new rowid. The change is logged in the caller's transaction, so readers see data and log
    // entry together.
    void put(const QString &path, const std::optional<StoredDocument> &stored, const DocumentData &data,
        const QByteArray &encoded, const QDateTime &time) override
    {
        const QString parent = parentPath(path);
        const QString name = lastSegment(path);
        qint64 rowId = 0;
        if (stored) {
            rowId = stored->id;
            Statement clear = prepare("DELETE FROM fields WHERE doc = ?");
            clear.bind(1, rowId);
            clear.step();
            Statement up = prepare("UPDATE documents SET data = ?, update_time = ? WHERE id = ?");
            up.bindAll({ QVariant(encoded), time.toMSecsSinceEpoch(), rowId });
            up.step();
        } else {
            Statement ins = prepare(
                "INSERT INTO documents(path, parent, name, data, update_time) VALUES (?, ?, ?, ?, ?)");
            ins.bindAll({ path, parent, name, QVariant(encoded), time.toMSecsSinceEpoch() });
            ins.step();
            rowId = db_.lastInsertRowId();
        }
        // One index row per top-level field, holding rank and value from codec::indexKey and the
        // document's name, so filters, orders and cursors can be answered from fields alone.
        for (auto it = data.cbegin(); it != data.cend(); ++it) {
            const codec::IndexKey key = codec::indexKey(it.value());
            Statement field = prepare(
                "INSERT INTO fields(doc, parent, field, rank, value, name) VALUES (?, ?, ?, ?, ?, ?)");
            field.bindAll({ rowId, parent, it.key(), qint64(key.rank), key.value, name });
            field.step();
        }
        logChange(path, parent);
    }

    // Field rows go first, while the id still names the document; both deletes and the log entry
    // join the caller's transaction.
    void erase(const QString &path, const StoredDocument &stored) override
    {
        Statement clear = prepare("DELETE FROM fields WHERE doc = ?");
        clear.bind(1, stored.id);
        clear.step();
        Statement del = prepare("DELETE FROM documents WHERE id = ?");
        del.bind(1, stored.id);
        del.step();
        logChange(path, parentPath(path));
    }

    // Rows come back in the order buildQuerySql gives; each row is a stored document, so exists is
    // always true.
    QList<RawDocument> query(const QuerySpec &q) override
    {
        const QuerySql sql = buildQuerySql(q, false, SqlDialect::Sqlite);
        Statement stmt = prepare(sql.sql);
        stmt.bindAll(sql.params);
        QList<RawDocument> docs;
        while (stmt.step()) {
            RawDocument raw;
            raw.path = stmt.text(0);
            raw.exists = true;
            raw.data = codec::decode(stmt.bytes(1));
            docs.append(std::move(raw));
        }
        return docs;
    }

    qint64 count(const QuerySpec &q) override
    {
        const QuerySql sql = buildQuerySql(q, true, SqlDialect::Sqlite);
        Statement stmt = prepare(sql.sql);
        stmt.bindAll(sql.params);
        // count(*) always gives one row; the 0 covers only a step that yields none.
        return stmt.step() ? stmt.int64(0) : 0;
    }

    // A missing before or after state is stored as NULL. The returned id is what
    // removePendingTriggers later takes.
    qint64 addPendingTrigger(const PendingTrigger &pending) override
    {
        Statement ins
            = prepare("INSERT INTO pending_triggers(path, before, after, owner) VALUES (?, ?, ?, ?)");
        ins.bindAll({ pending.path, pending.before ? QVariant(codec::encode(*pending.before)) : QVariant(),
            pending.after ? QVariant(codec::encode(*pending.after)) : QVariant(), owner_ });
        ins.step();
        return db_.lastInsertRowId();
    }

    // Runs a transaction of its own, so it must be called outside begin()/commit(); either every
    // id is deleted or, on failure, none are.
    void removePendingTriggers(const QList<qint64> &ids) override
    {
        begin();
        try {
            for (qint64 id : ids) {
                Statement del = prepare("DELETE FROM pending_triggers WHERE id = ?");
                del.bind(1, id);
                del.step();
            }
            commit();
        } catch (...) {
            rollback();
            throw;
        }
    }

    // Collects every other owner first, in its own scope, so that read is reset before the
    // per-owner transactions start. Rows are only read and re-owned for owners whose lock can be
    // taken.
    QList<PendingTrigger> claimOrphanedTriggers(const std::function<bool(const QString &)> &matches) override
    {
        QStringList owners;
        {
            Statement stmt = prepare("SELECT DISTINCT owner FROM pending_triggers WHERE owner <> ?");
            stmt.bind(1, owner_);
            while (stmt.step())
                owners.append(stmt.text(0));
        }
        QList<PendingTrigger> claimed;
        for (const QString &owner : std::as_const(owners)) {
            // Only a lock that nobody holds is taken: its instance is gone.
            QLockFile probe(lockPath(owner));
            probe.setStaleLockTime(0);
            // A failed try means the owner instance still runs and will finish its own work. A
            // taken probe is released when the probe leaves scope at the end of the iteration.
            if (!probe.tryLock(0))
                continue;
            begin();
            try {
                Statement stmt
                    = prepare("SELECT id, path, before, after FROM pending_triggers WHERE owner = ?");
                stmt.bind(1, owner);
                QList<qint64> ids;
                while (stmt.step()) {
                    PendingTrigger pending;
                    pending.id = stmt.int64(0);
                    pending.path = stmt.text(1);
                    // Rows that do not match keep their old owner, and stay claimable later under
                    // another matches().
                    if (!matches(pending.path))
                        continue;
                    if (!stmt.isNull(2))
                        pending.before = codec::decode(stmt.bytes(2));
                    if (!stmt.isNull(3))
                        pending.after = codec::decode(stmt.bytes(3));
                    claimed.append(pending);
                    ids.append(pending.id);
                }
                // Re-owning happens inside the same IMMEDIATE transaction as the read, so two
                // instances cannot claim the same row.
                for (qint64 id : std::as_const(ids)) {
                    Statement take = prepare("UPDATE pending_triggers SET owner = ? WHERE id = ?");
                    take.bindAll({ owner_, id });
                    take.step();
                }
                commit();
            } catch (...) {
                rollback();
                throw;
            }
        }
        return claimed;
    }

private:
    QString lockPath(const QString &owner) const
    {
        return instancesFolder_ + QLatin1Char('/') + owner + QStringLiteral(".lock");
    }

    void exec(const char *sql)
    {
        try {
            db_.execute(sql);
        } catch (const sqlite::Error &error) {
            fail(error.busy() ? QStringLiteral("unavailable") : QStringLiteral("internal"),
                QString::fromStdString(error.message()));
        }
    }

    // Statements are cached by their SQL text for the life of the connection. The entry operator[]
    // creates is removed when preparing fails, so a null statement is never cached and the next
    // call prepares again.
    Statement prepare(const QByteArray &sql)
    {
        std::shared_ptr<sqlite::Statement> &cached = statements_[sql];
        if (!cached) {
            try {
                cached = std::make_shared<sqlite::Statement>(db_.handle(), sql, true);
            } catch (const sqlite::Error &error) {
                statements_.remove(sql);
                fail(QStringLiteral("internal"), QString::fromStdString(error.message()));
            }
        }
        return Statement(*cached);
    }

    void openDatabase(const QString &file)
    {
        try {
            db_ = sqlite::Connection(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX);
        } catch (const sqlite::Error &error) {
            fail(QStringLiteral("unavailable"),
                QStringLiteral("the document database cannot be opened: %1")
                    .arg(QString::fromStdString(error.message())));
        }
        // Waits up to 10000 ms for another connection's lock before a statement fails as busy.
        db_.setBusyTimeout(10000);
        // SQLite reads the file only at the first statement, so a file that is not a database (or
        // cannot be read) shows here, and is the same failure as one that cannot be opened.
        try {
            db_.execute("PRAGMA journal_mode=WAL");
        } catch (const sqlite::Error &error) {
            fail(QStringLiteral("unavailable"),
                QStringLiteral("the document database cannot be opened: %1")
                    .arg(QString::fromStdString(error.message())));
        }
        // WAL with synchronous=NORMAL lets readers run beside the single writer. The schema is
        // created under an IMMEDIATE lock, so processes that open one file together do not race on
        // it.
        exec("PRAGMA synchronous=NORMAL");
        exec("PRAGMA foreign_keys=OFF");
        exec("BEGIN IMMEDIATE");
        try {
            // The value column has no declared type, so SQLite keeps each value with its own
            // storage class; rank comes before value in fields_by_value.
            exec("CREATE TABLE IF NOT EXISTS documents("
                 " id INTEGER PRIMARY KEY, path TEXT NOT NULL UNIQUE, parent TEXT NOT NULL, name TEXT NOT "
                 "NULL,"
                 " data TEXT NOT NULL, update_time INTEGER NOT NULL);"
                 "CREATE INDEX IF NOT EXISTS documents_by_parent ON documents(parent, name);"
                 // One row per top-level field: the index behind filters, orders and cursors.
                 "CREATE TABLE IF NOT EXISTS fields("
                 " doc INTEGER NOT NULL, parent TEXT NOT NULL, field TEXT NOT NULL, rank INTEGER NOT NULL,"
                 " value NOT NULL, name TEXT NOT NULL);"
                 "CREATE INDEX IF NOT EXISTS fields_by_value ON fields(parent, field, rank, value, name);"
                 "CREATE INDEX IF NOT EXISTS fields_by_doc ON fields(doc, field);"
                 "CREATE TABLE IF NOT EXISTS changes("
                 " seq INTEGER PRIMARY KEY AUTOINCREMENT, path TEXT NOT NULL, parent TEXT NOT NULL);"
                 // Trigger work recorded with its write, removed once its triggers have run.
                 "CREATE TABLE IF NOT EXISTS pending_triggers("
                 " id INTEGER PRIMARY KEY AUTOINCREMENT, path TEXT NOT NULL, before TEXT, after TEXT,"
                 " owner TEXT NOT NULL);");
            exec("COMMIT");
        } catch (...) {
            db_.executeQuietly("ROLLBACK");
            throw;
        }
        // A new instance starts at the current end of the log and the current data_version, so it
        // reports only changes made after it opened.
        Statement seq = prepare("SELECT coalesce(max(seq), 0) FROM changes");
        if (seq.step())
            lastSeq_ = seq.int64(0);
        dataVersion_ = currentDataVersion();
    }

    int currentDataVersion()
    {
        Statement stmt = prepare("PRAGMA data_version");
        // Returns -1 when no row is returned, which differs from any version actually read.
        return stmt.step() ? int(stmt.int64(0)) : -1;
    }

    void logChange(const QString &path, const QString &parent)
    {
        Statement change = prepare("INSERT INTO changes(path, parent) VALUES (?, ?)");
        change.bindAll({ path, parent });
        change.step();
        const qint64 seq = db_.lastInsertRowId();
        // The row that was just inserted stays; with seq a multiple of 1000, the rows kept are
        // those from seq - 19999 to seq.
        if (seq % 1000 == 0) {
            Statement prune = prepare("DELETE FROM changes WHERE seq <= ?");
            prune.bind(1, seq - kChangeLogKeep);
            prune.step();
        }
    }

    sqlite::Connection db_;
    // Declared after the connection, so finalised before it closes.
    QHash<QByteArray, std::shared_ptr<sqlite::Statement>> statements_;
    // The folder "<database file>-instances" next to the database, holding one "<owner>.lock" per
    // live instance.
    QString instancesFolder_;
    QString owner_;
    std::unique_ptr<QLockFile> ownerLock_;
    // Highest change-log seq this instance has read; takeChanges reads only rows above it.
    qint64 lastSeq_ = 0;
    int dataVersion_ = -1;
    // Owned by the worker's context object, which may be gone first when the process exits.
    QPointer<QTimer> poll_;
};

} // namespace

// Opening fails with FirebaseException "unavailable" when the file cannot be opened or is not a
// database.
std::unique_ptr<StorageEngine> openSqliteEngine(const QString &databaseFile)
{
    return std::make_unique<SqliteEngine>(databaseFile);
}

} // namespace norvind::docstore
