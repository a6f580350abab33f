// The PostgreSQL storage engine: migrations, documents and their field index (the embedded store's
// order: rank, value, document name, bytewise), row locks inside write transactions, change
// notifications across processes, pending trigger work owned by live sessions (advisory locks), and
// reconnection.
#include "docstore/postgres/postgres_store.h"

#include "docstore/logging.h"
#include "docstore/query_sql.h"
#include "docstore/storage_engine.h"
#include "firebase/document_codec.h"
#include "postgres_connection.h"
#include "postgres_schema.h"

#include <QDebug>
#include <QPointer>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <QTimer>

#include <memory>
#include <mutex>

namespace norvind::docstore {

namespace {

using postgres::Connection;
using postgres::Result;

const char *const kChannel = "norvind_documents";
// A notification payload longer than this is sent empty, which wakes every listener.
constexpr qsizetype kMaxPayload = 7000;
constexpr int kReconnectIntervalMs = 500;
// Notifications a session keeps while it cannot send them, before one empty one replaces them.
constexpr qsizetype kMaxUnsent = 500;
// Stored bytes of the documents a store keeps parsed, before it starts again from none.
constexpr qsizetype kMaxDecodedBytes = qsizetype(4) * 1024 * 1024;

// An ordered query walks its field's index backwards or forwards and sorts only texts that share
// their indexed head (an incremental sort). With the planner's row estimates for a collection low or
// missing (a young database: statistics come a minute after the writes), it would instead read and
// sort the whole collection for every page; a sort it cannot avoid still runs.
// Compiling a statement's expressions to machine code pays off for long analytic queries only: for
// these short ones it costs far more than it saves. A statement running past the store's time-out is
// cancelled (a query made to be slow holds its session no longer than that).
QByteArray sessionSetup(int statementTimeoutMs)
{
    return "SET enable_sort TO off; SET jit TO off; SET statement_timeout TO "
        + QByteArray::number(qMax(0, statementTimeoutMs));
}

// The steps of the database's "documents" part (postgres_schema.h).
using Migration = void (*)(Connection &);

void splitLongTexts(Connection &db);

const Migration kMigrations[] = {
    // 1: documents, their field index, pending trigger work.
    [](Connection &db) {
        db.execScript("CREATE TABLE documents("
                      " id bigserial PRIMARY KEY, path text COLLATE \"C\" NOT NULL UNIQUE,"
                      " parent text COLLATE \"C\" NOT NULL, name text COLLATE \"C\" NOT NULL,"
                      " data text NOT NULL, update_time bigint NOT NULL);"
                      "CREATE INDEX documents_by_parent ON documents(parent, name);"
                      // One row per top-level field; a value is a number (num) or a text (txt) by its rank.
                      "CREATE TABLE fields("
                      " doc bigint NOT NULL REFERENCES documents(id) ON DELETE CASCADE,"
                      " parent text COLLATE \"C\" NOT NULL, field text COLLATE \"C\" NOT NULL,"
                      " rank integer NOT NULL,"
                      " num numeric NOT NULL DEFAULT 0, txt text COLLATE \"C\" NOT NULL DEFAULT '',"
                      " name text COLLATE \"C\" NOT NULL);"
                      "CREATE INDEX fields_by_value ON fields(parent, field, rank, num, txt, name);"
                      "CREATE INDEX fields_by_doc ON fields(doc);"
                      "CREATE TABLE pending_triggers("
                      " id bigserial PRIMARY KEY, path text NOT NULL, before text, after text,"
                      " owner bigint NOT NULL);"
                      "CREATE INDEX pending_triggers_by_owner ON pending_triggers(owner);");
    },
    // 2: a text is indexed by its head (IndexedText), with the rest and a hash beside it: a B-tree
    // entry cannot hold a long text.
    [](Connection &db) {
        db.execScript("ALTER TABLE fields ADD COLUMN txt_rest text COLLATE \"C\" NOT NULL DEFAULT '',"
                      " ADD COLUMN txt_hash bigint NOT NULL DEFAULT 0;"
                      "DROP INDEX fields_by_value;");
        splitLongTexts(db);
        db.execScript(
            "CREATE INDEX fields_by_value ON fields(parent, field, rank, num, txt, txt_hash, name);");
    },
};

[[noreturn]] void fail(const QString &code, const QString &message)
{
    throw FirebaseException(code, message);
}

// Text PostgreSQL cannot hold (a NUL character) is refused before it reaches the server.
QString storable(const QString &text)
{
    if (text.contains(QChar(0)))
        fail(QStringLiteral("invalid-argument"),
            QStringLiteral("a text with a NUL character cannot be stored"));
    return text;
}

// An index value as its columns: numbers and numeric forms in num, texts split by indexedText().
struct IndexColumns {
    QVariant num;
    IndexedText text;
};

IndexColumns columnsOf(const codec::IndexKey &key)
{
    if (key.value.typeId() == QMetaType::QString)
        return { QVariant(qint64(0)), indexedText(storable(key.value.toString())) };
    return { key.value, {} };
}

// Texts indexed whole by the first schema move their tail out of the index.
void splitLongTexts(Connection &db)
{
    const Result rows = db.exec("SELECT doc, field, txt FROM fields WHERE octet_length(txt) > $1",
        { qint64(IndexedText::kIndexedTextLength) });
    for (int row = 0; row < rows.rows(); ++row) {
        const IndexedText split = indexedText(rows.text(row, 2));
        db.exec("UPDATE fields SET txt = $3, txt_rest = $4, txt_hash = $5 WHERE doc = $1 AND field = $2",
            { rows.int64(row, 0), rows.text(row, 1), split.head, split.rest, split.hash });
    }
}

QuerySql storableQuery(const QuerySpec &query, bool countOnly)
{
    QuerySql sql = buildQuerySql(query, countOnly, SqlDialect::Postgres);
    for (const QVariant &param : std::as_const(sql.params))
        if (param.typeId() == QMetaType::QString)
            storable(param.toString());
    return sql;
}

// The documents a store's sessions have read, parsed. The same documents come back round after round
// (a page many listen to, the published messages every instance follows), on whichever session runs
// the read: one that has not changed is not parsed again, and is kept once for all the sessions.
class DecodedDocuments {
public:
    DocumentData decoded(const QString &path, const QByteArray &stored)
    {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            const auto known = documents_.constFind(path);
            if (known != documents_.cend() && known->first == stored)
                return known->second;
        }
        DocumentData data = codec::decode(stored);
        const std::lock_guard<std::mutex> lock(mutex_);
        const auto known = documents_.constFind(path);
        if (known != documents_.cend()) {
            bytes_ -= known->first.size();
            documents_.erase(known);
        }
        if (bytes_ + stored.size() > kMaxDecodedBytes) {
            documents_.clear();
            bytes_ = 0;
        }
        bytes_ += stored.size();
        documents_.insert(path, { stored, data });
        return data;
    }

private:
    std::mutex mutex_;
    QHash<QString, std::pair<QByteArray, DocumentData>> documents_; // by path: as stored, as read
    qsizetype bytes_ = 0;
};

// A store's first engine keeps the schema up to date, holds the instance key and follows the change
// channel; further engines of the same store only run requests, with the same key.
enum class Role { Listening, Requests };

class PostgresEngine final : public StorageEngine {
public:
    PostgresEngine(const QString &conninfo, qint64 owner, Role role, int statementTimeoutMs,
        std::shared_ptr<DecodedDocuments> decoded)
        : db_(conninfo, sessionSetup(statementTimeoutMs))
        , decoded_(std::move(decoded))
        , statementTimeoutMs_(qMax(0, statementTimeoutMs))
        , owner_(owner)
        , role_(role)
    {
        if (role_ == Role::Listening) {
            migrate();
            openSession();
        }
    }

    // The guard owns the engine's timer and notifier and receives its queued wake-ups: none of them
    // outlives the engine.
    ~PostgresEngine() override { delete guard_; }
    PostgresEngine(const PostgresEngine &) = delete;
    PostgresEngine &operator=(const PostgresEngine &) = delete;

    void start(QObject *context, std::function<void()> wake) override
    {
        guard_ = new QObject(context);
        wake_ = std::move(wake);
        db_.setNotificationHook([this] {
            QMetaObject::invokeMethod(
                guard_, [this] { wake_(); }, Qt::QueuedConnection);
        });
        watchSocket();
        reconnectTimer_ = new QTimer(guard_);
        reconnectTimer_->setInterval(kReconnectIntervalMs);
        QObject::connect(reconnectTimer_, &QTimer::timeout, reconnectTimer_, [this] {
            if (ensureConnected() || (watching_ && peerGone()))
                wake_();
        });
        reconnectTimer_->start();
    }

    void cancelRunning() override { db_.cancelRunning(); }

    void setWatching(bool watching) override
    {
        // Notifications arrive whether or not anything listens; only gone peers are looked for.
        watching_ = watching;
    }

    ChangeSet takeChanges() override
    {
        ChangeSet changes;
        const bool reconnected = std::exchange(reconnected_, false);
        const bool peerLost = std::exchange(peerLost_, false);
        changes.all = reconnected || peerLost;
        const QList<postgres::Notification> notes = db_.takeNotifications();
        for (const postgres::Notification &note : notes) {
            if (note.senderPid == ownPid_)
                continue; // this process's own writes are known without the round trip
            if (note.payload.isEmpty()) {
                changes.all = true;
                continue;
            }
            const qsizetype split = note.payload.indexOf(QLatin1Char('\n'));
            changes.parents.insert(note.payload.left(split));
            changes.paths.insert(note.payload.mid(split + 1));
        }
        return changes;
    }

    void begin() override
    {
        connected();
        sendNotes();
        notes_.clear();
        db_.execScript("BEGIN");
        inTransaction_ = true;
    }
    // The commit waits for the disk. Its change notifications follow in a transaction of their own
    // that does not: PostgreSQL commits one notifying transaction at a time, which would queue every
    // write behind the previous one's disk wait instead of letting concurrent commits share it. What
    // a crash in between leaves unsent, the other instances make up for when they see this one gone.
    void commit() override
    {
        inTransaction_ = false;
        db_.execScript("COMMIT");
        unsent_ += std::exchange(notes_, {});
        sendNotes();
    }
    void rollback() noexcept override
    {
        inTransaction_ = false;
        notes_.clear();
        try {
            if (db_.isOk())
                db_.execScript("ROLLBACK");
        } catch (...) {
            // A lost connection has rolled the transaction back already.
        }
    }

    std::optional<StoredDocument> load(const QString &path, bool forUpdate) override
    {
        connected();
        const Result result = db_.exec(forUpdate ? "SELECT id, data FROM documents WHERE path = $1 FOR UPDATE"
                                                 : "SELECT id, data FROM documents WHERE path = $1",
            { storable(path) });
        if (result.rows() == 0)
            return std::nullopt;
        return StoredDocument { result.int64(0, 0), codec::decode(result.bytes(0, 1)) };
    }

    bool exists(const QString &path) override
    {
        connected();
        // In a write transaction the document found stays until the commit: a deletion waits, and a
        // deletion that came first is seen as such once it commits. Locked as a write locks it: the
        // transaction usually changes it next (a parent's count), and a weaker lock taken by several
        // writers would then have each wait for the others.
        return db_.exec(inTransaction_ ? "SELECT 1 FROM documents WHERE path = $1 FOR UPDATE"
                                       : "SELECT 1 FROM documents WHERE path = $1",
                      { storable(path) })
                   .rows()
            > 0;
    }

    QList<std::pair<QString, StoredDocument>> loadDescendants(const QString &path) override
    {
        connected();
        // The paths that start with path + "/": '0' follows '/' in the "C" order of the index.
        const Result result = db_.exec("SELECT path, id, data FROM documents WHERE path >= $1 AND path < $2 "
                                       "ORDER BY path FOR UPDATE",
            { storable(path + QLatin1Char('/')), path + QLatin1Char('0') });
        QList<std::pair<QString, StoredDocument>> found;
        found.reserve(result.rows());
        for (int row = 0; row < result.rows(); ++row)
            found.append({ result.text(row, 0),
                StoredDocument { result.int64(row, 1), codec::decode(result.bytes(row, 2)) } });
        return found;
    }

    void put(const QString &path, const std::optional<StoredDocument> &stored, const DocumentData &data,
        const QByteArray &encoded, const QDateTime &time) override
    {
        const QString parent = parentPath(path);
        // The document and its index rows in one statement: $1 parent, $2 name, then the document's
        // own values, then six per field.
        QVariantList params { parent, lastSegment(path) };
        QByteArray sql;
        if (stored) {
            sql = "WITH gone AS (DELETE FROM fields WHERE doc = $3), "
                  "doc AS (UPDATE documents SET data = $4, update_time = $5 WHERE id = $3 RETURNING id) ";
            params << stored->id << QVariant(encoded) << time.toMSecsSinceEpoch();
        } else {
            sql = "WITH doc AS (INSERT INTO documents(path, parent, name, data, update_time) "
                  "VALUES ($3, $1, $2, $4, $5) RETURNING id) ";
            params << storable(path) << QVariant(encoded) << time.toMSecsSinceEpoch();
        }
        if (data.isEmpty()) {
            sql += "SELECT id FROM doc";
        } else {
            sql += "INSERT INTO fields(doc, parent, name, field, rank, num, txt, txt_rest, txt_hash) "
                   "SELECT doc.id, $1, $2, v.* FROM doc, (VALUES ";
            for (auto it = data.cbegin(); it != data.cend(); ++it) {
                const codec::IndexKey key = codec::indexKey(it.value());
                const IndexColumns columns = columnsOf(key);
                const auto n = [&params] { return "$" + QByteArray::number(params.size() + 1); };
                sql += (it == data.cbegin() ? "(" : ", (") + n() + "::text, ";
                params << storable(it.key());
                sql += n() + "::integer, ";
                params << qint64(key.rank);
                sql += n() + "::numeric, ";
                params << columns.num;
                sql += n() + "::text, ";
                params << columns.text.head;
                sql += n() + "::text, ";
                params << columns.text.rest;
                sql += n() + "::bigint)";
                params << columns.text.hash;
            }
            sql += ") AS v";
        }
        db_.exec(sql.constData(), params);
        notify(path, parent);
    }

    void erase(const QString &path, const StoredDocument &stored) override
    {
        db_.exec("DELETE FROM documents WHERE id = $1", { stored.id });
        notify(path, parentPath(path));
    }

    QList<RawDocument> query(const QuerySpec &q) override
    {
        connected();
        const QuerySql sql = storableQuery(q, false);
        const Result result = db_.exec(sql.sql.constData(), sql.params);
        QList<RawDocument> docs;
        docs.reserve(result.rows());
        for (int row = 0; row < result.rows(); ++row)
            docs.append(RawDocument {
                result.text(row, 0), true, decoded_->decoded(result.text(row, 0), result.bytes(row, 1)) });
        return docs;
    }

    qint64 count(const QuerySpec &q) override
    {
        connected();
        const QuerySql sql = storableQuery(q, true);
        return db_.exec(sql.sql.constData(), sql.params).int64(0, 0);
    }

    qint64 addPendingTrigger(const PendingTrigger &pending) override
    {
        return db_
            .exec("INSERT INTO pending_triggers(path, before, after, owner) VALUES ($1, $2, $3, $4) "
                  "RETURNING id",
                { storable(pending.path),
                    pending.before ? QVariant(codec::encode(*pending.before)) : QVariant(),
                    pending.after ? QVariant(codec::encode(*pending.after)) : QVariant(), owner_ })
            .int64(0, 0);
    }

    void removePendingTriggers(const QList<qint64> &ids) override
    {
        connected();
        QByteArray list = "{";
        for (qint64 id : ids)
            list += QByteArray::number(id) + ',';
        list.back() = '}';
        db_.exec("DELETE FROM pending_triggers WHERE id = ANY($1::bigint[])", { list });
    }

    QList<PendingTrigger> claimOrphanedTriggers(const std::function<bool(const QString &)> &matches) override
    {
        connected();
        QList<PendingTrigger> claimed;
        begin();
        try {
            const Result owners
                = db_.exec("SELECT DISTINCT owner FROM pending_triggers WHERE owner <> $1", { owner_ });
            for (int i = 0; i < owners.rows(); ++i) {
                const qint64 owner = owners.int64(i, 0);
                // A live instance holds its key for as long as its session lasts.
                if (db_.exec("SELECT pg_try_advisory_xact_lock($1)", { owner }).bytes(0, 0) != "t")
                    continue;
                const Result rows = db_.exec("SELECT id, path, before, after FROM pending_triggers "
                                             "WHERE owner = $1 FOR UPDATE SKIP LOCKED",
                    { owner });
                for (int row = 0; row < rows.rows(); ++row) {
                    PendingTrigger pending;
                    pending.id = rows.int64(row, 0);
                    pending.path = rows.text(row, 1);
                    if (!matches(pending.path))
                        continue;
                    if (!rows.isNull(row, 2))
                        pending.before = codec::decode(rows.bytes(row, 2));
                    if (!rows.isNull(row, 3))
                        pending.after = codec::decode(rows.bytes(row, 3));
                    db_.exec("UPDATE pending_triggers SET owner = $1 WHERE id = $2", { owner_, pending.id });
                    claimed.append(std::move(pending));
                }
            }
            commit();
        } catch (...) {
            rollback();
            throw;
        }
        return claimed;
    }

private:
    // Creates or upgrades the schema; concurrent servers take turns. Neither the wait for another
    // server's turn nor a long upgrade is cut short by the statement time-out.
    void migrate()
    {
        db_.execScript("SET statement_timeout TO 0");
        postgres::migrate(db_, QStringLiteral("documents"),
            std::vector<postgres::SchemaStep>(std::begin(kMigrations), std::end(kMigrations)));
        db_.execScript(("SET statement_timeout TO " + QByteArray::number(statementTimeoutMs_)).constData());
    }

    // What a new session needs: the instance key that shows this instance alive, and the channel.
    void openSession()
    {
        db_.exec("SELECT pg_advisory_lock($1)", { owner_ });
        db_.execScript("LISTEN norvind_documents");
        ownPid_ = db_.backendPid();
    }

    void watchSocket()
    {
        delete notifier_;
        notifier_ = nullptr;
        if (!guard_ || db_.socket() < 0)
            return;
        notifier_ = new QSocketNotifier(db_.socket(), QSocketNotifier::Read, guard_);
        QObject::connect(notifier_, &QSocketNotifier::activated, notifier_, [this] {
            if (!db_.isOk()) {
                notifier_->setEnabled(false);
                return;
            }
            wake_();
        });
    }

    // True when the connection works (again). After a loss every listener runs again: the
    // notifications sent meanwhile are gone.
    bool ensureConnected()
    {
        if (db_.isOk())
            return false;
        if (notifier_)
            notifier_->setEnabled(false);
        if (!db_.reconnect())
            return false;
        if (role_ == Role::Requests)
            return true;
        try {
            openSession();
        } catch (const FirebaseException &error) {
            qCWarning(lcDocstore) << "document store: the new session could not be set up:" << error.what();
            return false;
        }
        qCInfo(lcDocstore) << "document store: reconnected to the database";
        reconnected_ = true;
        watchSocket();
        return true;
    }

    bool sessionLost() const override { return !db_.isOk(); }

    // A session the database dropped while it was idle is replaced before a request uses it.
    void connected()
    {
        const bool ok = inTransaction_ ? db_.isOk() : db_.isAlive();
        if (!ok && !ensureConnected())
            fail(QStringLiteral("unavailable"), QStringLiteral("the document database cannot be reached"));
    }

    // Sends the committed changes' notifications. Those this session could not send wait for its next
    // use (the others' listeners all run again anyway when the database itself was lost); past a
    // bound, one empty notification stands for them all.
    void sendNotes()
    {
        if (unsent_.isEmpty() || !db_.isOk())
            return;
        if (unsent_.size() > kMaxUnsent)
            unsent_ = QStringList { QString() };
        try {
            QByteArray script = "BEGIN; SET LOCAL synchronous_commit TO off; SELECT ";
            const QByteArray channel = db_.literal(QString::fromLatin1(kChannel));
            for (const QString &note : std::as_const(unsent_))
                script += "pg_notify(" + channel + ", " + db_.literal(note) + "),";
            script.chop(1);
            script += "; COMMIT";
            db_.execScript(script.constData());
            unsent_.clear();
        } catch (const FirebaseException &error) {
            db_.rollbackQuietly();
            qCWarning(lcDocstore) << "document store: change notifications not sent yet:" << error.what();
        }
    }

    // Whether an instance alive at the last look has gone since (its session's key released): its
    // last writes may have left without their notifications.
    bool peerGone()
    {
        if (!db_.isOk())
            return false;
        QSet<QByteArray> live;
        try {
            const Result keys = db_.exec(
                "SELECT classid::text || '.' || objid::text FROM pg_locks WHERE locktype = 'advisory' "
                "AND objsubid = 1 AND granted AND database = "
                "(SELECT oid FROM pg_database WHERE datname = current_database())");
            for (int row = 0; row < keys.rows(); ++row)
                live.insert(keys.bytes(row, 0));
        } catch (const FirebaseException &) {
            return false; // the reconnection says so
        }
        const QSet<QByteArray> before = std::exchange(peers_, live);
        for (const QByteArray &key : before)
            if (!live.contains(key)) {
                peerLost_ = true;
                return true;
            }
        return false;
    }

    // Sent after the commit: a rolled back write wakes nobody.
    void notify(const QString &path, const QString &parent)
    {
        QString payload = parent + QLatin1Char('\n') + path;
        if (payload.toUtf8().size() > kMaxPayload)
            payload.clear();
        if (!notes_.contains(payload))
            notes_.append(payload);
    }

    Connection db_;
    std::shared_ptr<DecodedDocuments> decoded_; // shared by the store's engines
    int statementTimeoutMs_;
    qint64 owner_;
    Role role_;
    QStringList notes_; // of the open transaction
    QStringList unsent_; // of committed transactions
    bool watching_ = false;
    QSet<QByteArray> peers_; // instance keys seen at the last look
    bool peerLost_ = false;
    int ownPid_ = 0;
    bool reconnected_ = false;
    bool inTransaction_ = false; // between begin() and commit() or rollback()
    // A child of the worker's context object, which may be gone first when the process exits.
    QPointer<QObject> guard_;
    std::function<void()> wake_;
    QSocketNotifier *notifier_ = nullptr;
    QTimer *reconnectTimer_ = nullptr;
};

} // namespace

int postgresSchemaVersion()
{
    return int(std::size(kMigrations));
}

std::shared_ptr<DocumentStore> openPostgresStore(
    const QString &conninfo, int connections, int statementTimeoutMs)
{
    // The instance's key: its trigger work is its own while its first session lives.
    const qint64 owner = qint64(QRandomGenerator::system()->generate64() >> 1);
    const auto decoded = std::make_shared<DecodedDocuments>();
    return DocumentStore::create(
        QStringLiteral("document store (PostgreSQL)"), QStringLiteral("postgresql"),
        [conninfo, owner, statementTimeoutMs, decoded] {
            return std::make_unique<PostgresEngine>(
                conninfo, owner, Role::Listening, statementTimeoutMs, decoded);
        },
        connections,
        [conninfo, owner, statementTimeoutMs, decoded] {
            return std::make_unique<PostgresEngine>(
                conninfo, owner, Role::Requests, statementTimeoutMs, decoded);
        });
}

} // namespace norvind::docstore
