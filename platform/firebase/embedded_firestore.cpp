// The embedded document store over SQLite: schema, reads, queries over the field index, atomic
// writes with sentinels resolved in the transaction, access rule, live listeners fed by the change
// log, and triggers.
#include "firebase/embedded_firestore.h"

#include "firebase/document_codec.h"
#include "firebase/logging.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QSet>
#include <QTimeZone>
#include <QTimer>
#include <qcoro/qcorosignal.h>

#include <sqlite/sqlite.h>

#include <sqlite3.h>

#include <atomic>
#include <limits>

namespace norvind::firebase {

namespace {

// Prune threshold for the change log, used in writeInTransaction. When a new sequence number is a
// multiple of 1000, rows at or below it minus this number are deleted: at seq 41000, rows 1 to
// 21000 go. A listener that had not yet read past them sees the gap in processChanges and
// refreshes everything.
constexpr qint64 kChangeLogKeep = 20000;

[[noreturn]] void fail(const QString &code, const QString &message)
{
    throw FirebaseException(code, message);
}

// The text after the last slash, or the whole path when there is none: "rooms/r1/messages/m9"
// gives "m9". Stored as the name column and used as the cursor tie-breaker.
QString lastSegment(const QString &path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// The text before the last slash, empty when there is none: "rooms/r1/messages/m9" gives
// "rooms/r1/messages". This is the collection a document belongs to, and what the parent columns
// and query listeners match on.
QString parentPath(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash);
}

// A cached statement lent for one use and reset when the use ends; SQLite's errors become the
// store's: a lock held past the busy timeout is "unavailable", anything else "internal".
class Statement {
public:
    // Holds only a reference; the statement itself stays cached in Impl::statements. Because the
    // cache is keyed by SQL text, two live Statements for the same SQL would share one handle. The
    // callers here keep each use in its own scope and end it before the next.
    explicit Statement(sqlite::Statement &statement)
        : statement_(statement)
    { }
    ~Statement() { statement_.reset(); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    // Doubles bind as REAL, strings as text, byte arrays as UTF-8 text and invalid or null
    // variants as NULL. Every other type goes through toLongLong, so true binds as 1 and a qint64
    // row id binds unchanged.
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
    // Positional binding from 1: the list's first value fills the first "?".
    void bindAll(const QVariantList &values)
    {
        for (int i = 0; i < values.size(); ++i)
            bind(i + 1, values.at(i));
    }
    // True while a row is available.
    bool step()
    {
        try {
            return statement_.step();
        } catch (const sqlite::Error &error) {
            // Busy means another connection held the lock past the 10 s timeout set in
            // openDatabase; that is reported as retryable "unavailable", and every other failure
            // as "internal".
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

// Matches a trigger pattern against a written document's path. The segment counts must be equal. A
// "{name}" segment matches any text and records it under that name; every other segment must match
// exactly. With "rooms/{room}/messages/{id}", the path "rooms/r1/messages/m9" sets room=r1 and
// id=m9, while "rooms/r1" fails on the count. Parameters recorded before a later mismatch are left
// in the map, but runTriggers discards that event.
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
            // On overflow the sum sticks at the limit in the operand's direction: max + 1 stays
            // max, and min − 1 stays min.
            if (__builtin_add_overflow(current.toLongLong(), by.toLongLong(), &sum))
                sum = by.toLongLong() > 0 ? std::numeric_limits<qint64>::max()
                                          : std::numeric_limits<qint64>::min();
            return QVariant(sum);
        }
        return current.toDouble() + by.toDouble();
    }
    case FieldValue::Kind::ArrayUnion: {
        // Union starts from an empty list when the field is missing or not a list. It appends each
        // normalised operand not already present, so [1,2] union [2,3] gives [1,2,3]. Remove drops
        // every equal copy.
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
    case FieldValue::Kind::Delete:
        break;
    }
    return {};
}

// Applies write data to base key by key. Sentinels resolve against base's current value of that
// key. Maps merge recursively only when deep is set and both sides are maps; any other value is
// normalised and replaces the old one. Set passes an empty base, Merge the stored data with deep
// set, and Update the stored data without it. So an Update replaces a nested map whole, while a
// Merge keeps that map's other keys.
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

// The delivery end of one listener, shared by the caller-side table and the worker's Listener. The
// worker queues callbacks to `thread`. Each queued call checks `active`, and for a guarded sink
// whether the receiver still exists, when it runs rather than when it was queued. `active` is
// cleared by removeListener, by the store's destructor and by the first error.
struct Sink {
    QPointer<QObject> receiver;
    bool guarded = false; // a receiver was given: its destruction ends the listening
    QObject *thread = nullptr; // context of the receiver's thread
    QueryCallback onQuery;
    DocumentCallback onDocument;
    ErrorCallback onError;
    std::atomic<bool> active { true };
};

} // namespace

// The worker thread's state. Every use shown here runs in a job posted to the worker or awaited
// through JobAwaiter. The only exception is its destruction, which happens after the worker has
// stopped.
struct EmbeddedFirestore::Impl {
    sqlite::Connection db;
    // Declared after the connection, so finalised before it closes.
    QHash<QByteArray, std::shared_ptr<sqlite::Statement>> statements;
    // An empty rule means no access check at all (see check).
    AccessRule rule;
    // Highest change-log sequence this connection has taken in; processChanges reads only rows
    // after it.
    qint64 lastSeq = 0;
    int dataVersion = -1;
    // Set while a processChanges job is posted and not yet run, so a burst of writes posts only
    // one.
    bool processScheduled = false;
    QTimer *poll = nullptr;
    WorkerThread *worker = nullptr;

    // lastDocs and lastDoc hold the last result delivered, which is used both to skip identical
    // results and to find changed documents that need a fresh access check. `delivered` stays
    // false until the first delivery, so the first result is always sent, even when it is empty or
    // a missing document.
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

    void exec(const char *sql)
    {
        try {
            db.execute(sql);
        } catch (const sqlite::Error &error) {
            fail(error.busy() ? QStringLiteral("unavailable") : QStringLiteral("internal"),
                QString::fromStdString(error.message()));
        }
    }

    // Statements are cached by SQL text, prepared once and reused. Values are always bound, so
    // each query shape built by querySql gets one cache entry. After a failed prepare, the empty
    // slot made by operator[] is removed, so a later call tries again rather than using a null
    // statement.
    Statement prepare(const QByteArray &sql)
    {
        std::shared_ptr<sqlite::Statement> &cached = statements[sql];
        if (!cached) {
            try {
                cached = std::make_shared<sqlite::Statement>(db.handle(), sql, true);
            } catch (const sqlite::Error &error) {
                statements.remove(sql);
                fail(QStringLiteral("internal"), QString::fromStdString(error.message()));
            }
        }
        return Statement(*cached);
    }

    // The connection is opened without SQLite's own mutex, so it relies on being used from the
    // worker thread only. WAL lets other processes read while this one writes.
    void openDatabase(const QString &file)
    {
        try {
            db = sqlite::Connection(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX);
        } catch (const sqlite::Error &error) {
            fail(QStringLiteral("unavailable"),
                QStringLiteral("the document database cannot be opened: %1")
                    .arg(QString::fromStdString(error.message())));
        }
        db.setBusyTimeout(10000);
        exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA synchronous=NORMAL");
        exec("PRAGMA foreign_keys=OFF");
        // The schema is created inside one immediate transaction, so two processes opening the
        // same file at once do not interleave their table creation. On failure it is rolled back
        // and the error rethrown.
        exec("BEGIN IMMEDIATE");
        try {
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
                 " seq INTEGER PRIMARY KEY AUTOINCREMENT, path TEXT NOT NULL, parent TEXT NOT NULL);");
            exec("COMMIT");
        } catch (...) {
            db.executeQuietly("ROLLBACK");
            throw;
        }
        // Starts from the current end of the log, so changes made before opening are not treated
        // as news.
        Statement seq = prepare("SELECT coalesce(max(seq), 0) FROM changes");
        if (seq.step())
            lastSeq = seq.int64(0);
        dataVersion = currentDataVersion();
    }

    int currentDataVersion()
    {
        Statement stmt = prepare("PRAGMA data_version");
        return stmt.step() ? int(stmt.int64(0)) : -1;
    }

    std::optional<std::pair<qint64, DocumentData>> load(const QString &path)
    {
        Statement stmt = prepare("SELECT id, data FROM documents WHERE path = ?");
        stmt.bind(1, path);
        if (!stmt.step())
            return std::nullopt;
        return std::make_pair(stmt.int64(0), codec::decode(stmt.bytes(1)));
    }

    // Privileged contexts, and stores with no rule, skip the check. Otherwise the caller, an
    // existence test and a default time are filled in before the rule runs, and a false answer
    // becomes "permission-denied". The existence test uses this same connection, so inside a write
    // it sees that transaction's uncommitted rows.
    void check(const RequestContext &context, AccessRequest request)
    {
        if (context.privileged || !rule)
            return;
        request.caller = context.caller;
        request.exists = [this](const QString &path) {
            Statement stmt = prepare("SELECT 1 FROM documents WHERE path = ?");
            stmt.bind(1, path);
            return stmt.step();
        };
        if (!request.time.isValid())
            request.time = QDateTime::currentDateTimeUtc();
        if (!rule(request))
            fail(QStringLiteral("permission-denied"), QStringLiteral("Missing or insufficient permissions."));
    }

    // Reads first and checks second, so the rule sees the stored data as the resource. A missing
    // document is checked with empty data and comes back with exists false.
    RawDocument get(const RequestContext &context, const QString &path)
    {
        codec::checkPath(path, codec::PathKind::Document, context.privileged);
        RawDocument raw;
        raw.path = path;
        if (auto stored = load(path)) {
            raw.exists = true;
            raw.data = stored->second;
        }
        AccessRequest request;
        request.kind = AccessRequest::Kind::Get;
        request.path = path;
        request.resource = raw.data;
        check(context, request);
        return raw;
    }

    // Builds the SQL of a query; countOnly selects the number of matches instead of the rows.
    QByteArray querySql(const QuerySpec &q, bool countOnly, QVariantList *params)
    {
        QByteArray from;
        QByteArray where;
        QByteArray order;
        QByteArray docColumn;
        qsizetype firstOther = 0;
        const QString cursorName = q.startAfter ? lastSegment(q.startAfter->path) : QString();
        if (q.order) {
            from = "fields f";
            docColumn = "f.doc";
            where = "f.parent = ? AND f.field = ?";
            *params << q.collection << q.order->field;
            const QByteArray dir = q.order->descending ? " DESC" : "";
            // The cursor compares the whole (rank, value, name) triple in the order's direction,
            // so documents that tie on the value resume after the cursor's name.
            if (q.startAfter) {
                if (!q.startAfter->data.contains(q.order->field))
                    fail(QStringLiteral("invalid-argument"),
                        QStringLiteral("the cursor document has no field \"%1\"").arg(q.order->field));
                const codec::IndexKey key = codec::indexKey(q.startAfter->data.value(q.order->field));
                where += q.order->descending ? " AND (f.rank, f.value, f.name) < (?, ?, ?)"
                                             : " AND (f.rank, f.value, f.name) > (?, ?, ?)";
                *params << qint64(key.rank) << key.value << cursorName;
            }
            order = " ORDER BY f.rank" + dir + ", f.value" + dir + ", f.name" + dir;
        } else if (!q.filters.isEmpty()) {
            from = "fields f";
            docColumn = "f.doc";
            const codec::IndexKey key = codec::indexKey(codec::normalise(q.filters.first().value));
            where = "f.parent = ? AND f.field = ? AND f.rank = ? AND f.value = ?";
            *params << q.collection << q.filters.first().field << qint64(key.rank) << key.value;
            if (q.startAfter) {
                where += " AND f.name > ?";
                *params << cursorName;
            }
            order = " ORDER BY f.name";
            firstOther = 1;
        } else {
            from = "documents d";
            docColumn = "d.id";
            where = "d.parent = ?";
            *params << q.collection;
            if (q.startAfter) {
                where += " AND d.name > ?";
                *params << cursorName;
            }
            order = " ORDER BY d.name";
        }
        // Each further equality filter must have a matching index row for the same document, with
        // the same field, rank and value.
        for (qsizetype i = firstOther; i < q.filters.size(); ++i) {
            const codec::IndexKey key = codec::indexKey(codec::normalise(q.filters.at(i).value));
            where += " AND EXISTS (SELECT 1 FROM fields e WHERE e.doc = " + docColumn
                + " AND e.field = ? AND e.rank = ? AND e.value = ?)";
            *params << q.filters.at(i).field << qint64(key.rank) << key.value;
        }
        QByteArray limit;
        if (q.limit) {
            limit = " LIMIT ?";
            *params << *q.limit;
        }
        // The limit sits inside the counted subquery, so a count never exceeds the limit.
        if (countOnly)
            return "SELECT count(*) FROM (SELECT 1 FROM " + from + " WHERE " + where + limit + ")";
        if (docColumn == "f.doc")
            return "SELECT d.path, d.data FROM " + from + " JOIN documents d ON d.id = f.doc WHERE " + where
                + order + limit;
        return "SELECT d.path, d.data FROM " + from + " WHERE " + where + order + limit;
    }

    // Validates a query before it runs. Each filter value must be a plain value that would be
    // accepted as stored data in a one-field document, and a limit must be at least 1. The rule is
    // asked about a list of the collection with its filters and limit, not about each document.
    void checkQuery(const RequestContext &context, const QuerySpec &q)
    {
        codec::checkPath(q.collection, codec::PathKind::Collection, context.privileged);
        for (const Query::Filter &filter : q.filters) {
            codec::checkFieldName(filter.field);
            if (codec::isFieldValue(filter.value))
                fail(QStringLiteral("invalid-argument"),
                    QStringLiteral("a filter value cannot be a sentinel"));
            codec::checkWriteData({ { filter.field, filter.value } }, false);
        }
        if (q.order)
            codec::checkFieldName(q.order->field);
        if (q.limit && *q.limit <= 0)
            fail(QStringLiteral("invalid-argument"), QStringLiteral("a query limit must be positive"));
        AccessRequest request;
        request.kind = AccessRequest::Kind::List;
        request.path = q.collection;
        request.filters = q.filters;
        request.limit = q.limit;
        check(context, request);
    }

    QList<RawDocument> query(const QuerySpec &q)
    {
        QVariantList params;
        Statement stmt = prepare(querySql(q, false, &params));
        stmt.bindAll(params);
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

    qint64 count(const QuerySpec &q)
    {
        QVariantList params;
        Statement stmt = prepare(querySql(q, true, &params));
        stmt.bindAll(params);
        return stmt.step() ? stmt.int64(0) : 0;
    }

    // Validation runs before the transaction opens. Delete sentinels are accepted only for Merge
    // and Update. BEGIN IMMEDIATE takes the write lock first, so the read in writeInTransaction
    // and the rows written after it cannot interleave with another connection's write. Any
    // exception, including a refusal by the rule, rolls the whole write back.
    WriteOutcome write(const RequestContext &context, const WriteRequest &request)
    {
        codec::checkPath(request.path, codec::PathKind::Document, context.privileged);
        const bool allowDelete = request.kind == WriteKind::Merge || request.kind == WriteKind::Update;
        if (request.kind != WriteKind::Delete)
            codec::checkWriteData(request.data, allowDelete);

        exec("BEGIN IMMEDIATE");
        try {
            WriteOutcome outcome = writeInTransaction(context, request);
            exec("COMMIT");
            return outcome;
        } catch (...) {
            db.executeQuietly("ROLLBACK");
            throw;
        }
    }

    WriteOutcome writeInTransaction(const RequestContext &context, const WriteRequest &request)
    {
        const auto stored = load(request.path);
        // One instant serves server timestamps, the rule's request time and update_time, so all
        // three agree within a write.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        WriteOutcome outcome;
        if (stored)
            outcome.before = stored->second;
        switch (request.kind) {
        case WriteKind::Create:
            // Create refuses an existing document and otherwise behaves exactly as Set.
            if (stored)
                fail(QStringLiteral("already-exists"),
                    QStringLiteral("Document already exists: %1").arg(request.path));
            [[fallthrough]];
        case WriteKind::Set: {
            QVariantMap after;
            mergeInto(after, request.data, now, false);
            outcome.after = after;
            break;
        }
        case WriteKind::Merge: {
            QVariantMap after = stored ? stored->second : QVariantMap();
            mergeInto(after, request.data, now, true);
            outcome.after = after;
            break;
        }
        case WriteKind::Update: {
            if (!stored)
                fail(QStringLiteral("not-found"),
                    QStringLiteral("No document to update: %1").arg(request.path));
            QVariantMap after = stored->second;
            mergeInto(after, request.data, now, false);
            outcome.after = after;
            break;
        }
        case WriteKind::Delete:
            break;
        }

        // The size limit applies to the encoded result after sentinels resolve: an ArrayUnion can
        // push a small request over it.
        QByteArray encoded;
        if (outcome.after) {
            encoded = codec::encode(*outcome.after);
            if (encoded.size() > codec::kMaxDocumentBytes)
                fail(QStringLiteral("invalid-argument"),
                    QStringLiteral("the document is larger than %1 bytes").arg(codec::kMaxDocumentBytes));
        }

        // The rule sees the resulting data, not the request. Delete when nothing remains, Update
        // when a document was stored, and Create otherwise.
        AccessRequest access;
        access.kind = !outcome.after ? AccessRequest::Kind::Delete
            : stored                 ? AccessRequest::Kind::Update
                                     : AccessRequest::Kind::Create;
        access.path = request.path;
        access.resource = outcome.before.value_or(DocumentData());
        access.data = outcome.after.value_or(DocumentData());
        access.time = now;
        check(context, access);

        // Deleting a missing document passes the check, then writes nothing and logs no change.
        if (!stored && !outcome.after)
            return outcome;

        const QString parent = parentPath(request.path);
        const QString name = lastSegment(request.path);
        qint64 rowId = stored ? stored->first : 0;
        // A stored document's index rows are always dropped and rebuilt from the new data, or
        // dropped for good on delete.
        if (stored) {
            Statement clear = prepare("DELETE FROM fields WHERE doc = ?");
            clear.bind(1, rowId);
            clear.step();
        }
        if (outcome.after) {
            if (stored) {
                Statement up = prepare("UPDATE documents SET data = ?, update_time = ? WHERE id = ?");
                up.bind(1, encoded);
                up.bind(2, now.toMSecsSinceEpoch());
                up.bind(3, rowId);
                up.step();
            } else {
                Statement ins = prepare(
                    "INSERT INTO documents(path, parent, name, data, update_time) VALUES (?, ?, ?, ?, ?)");
                ins.bindAll({ request.path, parent, name, QVariant(encoded), now.toMSecsSinceEpoch() });
                ins.step();
                rowId = db.lastInsertRowId();
            }
            // One row per top-level field. Nested values are indexed only as part of their
            // top-level field, so filters and orders address top-level names.
            for (auto it = outcome.after->cbegin(); it != outcome.after->cend(); ++it) {
                const codec::IndexKey key = codec::indexKey(it.value());
                Statement field = prepare(
                    "INSERT INTO fields(doc, parent, field, rank, value, name) VALUES (?, ?, ?, ?, ?, ?)");
                field.bindAll({ rowId, parent, it.key(), qint64(key.rank), key.value, name });
                field.step();
            }
        } else {
            Statement del = prepare("DELETE FROM documents WHERE id = ?");
            del.bind(1, rowId);
            del.step();
        }
        // Every real write logs its path and collection, so processChanges can match document
        // listeners by path and query listeners by collection.
        Statement change = prepare("INSERT INTO changes(path, parent) VALUES (?, ?)");
        change.bindAll({ request.path, parent });
        change.step();
        const qint64 seq = db.lastInsertRowId();
        // Pruning runs only on every thousandth sequence number, to keep its cost off most writes.
        if (seq % 1000 == 0) {
            Statement prune = prepare("DELETE FROM changes WHERE seq <= ?");
            prune.bind(1, seq - kChangeLogKeep);
            prune.step();
        }
        return outcome;
    }

    // Posts at most one pending processChanges. Writes made before it runs are found together in
    // the change log.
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

    // An identical result is not sent again. Delivery is queued to the listener's thread, and
    // whether the sink is still active is decided there when the call runs, since removal can
    // happen after queueing.
    void deliverQuery(Listener &listener, QList<RawDocument> docs)
    {
        if (listener.delivered && docs == listener.lastDocs)
            return;
        listener.delivered = true;
        listener.lastDocs = docs;
        std::shared_ptr<Sink> sink = listener.sink;
        QMetaObject::invokeMethod(
            sink->thread,
            [sink, docs = std::move(docs)] {
                if (sink->active && (!sink->guarded || sink->receiver))
                    sink->onQuery(docs);
            },
            Qt::QueuedConnection);
    }

    // As deliverQuery. A document that stays missing is sent once and then suppressed, because a
    // default document compares equal to it.
    void deliverDocument(Listener &listener, RawDocument doc)
    {
        if (listener.delivered && doc == listener.lastDoc)
            return;
        listener.delivered = true;
        listener.lastDoc = doc;
        std::shared_ptr<Sink> sink = listener.sink;
        QMetaObject::invokeMethod(
            sink->thread,
            [sink, doc = std::move(doc)] {
                if (sink->active && (!sink->guarded || sink->receiver))
                    sink->onDocument(doc);
            },
            Qt::QueuedConnection);
    }

    // The listener is erased first, so it gets no more refreshes. On its thread, exchange clears
    // `active`, so the error callback runs at most once and never after removeListener. A listener
    // already removed gets nothing.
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

    // Re-runs one listener. Under a rule, only documents that are new or changed since the last
    // delivery are checked again, because unchanged ones already passed. Any FirebaseException
    // here, a refusal or a busy database alike, ends the listener through deliverError.
    void refresh(quint64 id)
    {
        auto it = listeners.find(id);
        if (it == listeners.end())
            return;
        try {
            const bool checked = rule && !it->context.privileged;
            if (it->isQuery) {
                QList<RawDocument> docs = query(it->query);
                if (checked) {
                    QHash<QString, const RawDocument *> shown;
                    for (const RawDocument &doc : std::as_const(it->lastDocs))
                        shown.insert(doc.path, &doc);
                    for (const RawDocument &doc : std::as_const(docs)) {
                        const RawDocument *before = shown.value(doc.path);
                        if (!before || !(*before == doc))
                            checkStillReadable(*it, doc);
                    }
                }
                deliverQuery(*it, std::move(docs));
            } else {
                RawDocument raw;
                raw.path = it->path;
                if (auto stored = load(it->path)) {
                    raw.exists = true;
                    raw.data = stored->second;
                }
                // A document is checked again unless it equals the one last delivered.
                if (checked && !(it->delivered && raw == it->lastDoc))
                    checkStillReadable(*it, raw);
                deliverDocument(*it, raw);
            }
        } catch (const FirebaseException &error) {
            deliverError(id, error);
        }
    }

    // Re-runs the listeners whose collection or document appears in the change log since the last
    // look; also catches writes made by other processes.
    void processChanges()
    {
        // With no listeners, only the position advances, so a listener added later does not replay
        // old changes.
        if (listeners.isEmpty()) {
            Statement seq = prepare("SELECT coalesce(max(seq), 0) FROM changes");
            if (seq.step())
                lastSeq = seq.int64(0);
            return;
        }
        QSet<QString> parents;
        QSet<QString> paths;
        bool refreshAll = false;
        {
            Statement first = prepare("SELECT coalesce(min(seq), 0) FROM changes");
            // Example: lastSeq 100 with the oldest remaining row at 21001 means rows were pruned
            // unread, so every listener is refreshed. An empty log yields 0, and the first write
            // after start (seq 1 with lastSeq 0) gives 1 > 1, which is false.
            if (first.step() && first.int64(0) > lastSeq + 1)
                refreshAll = true; // the log was pruned past what this connection saw
        }
        {
            Statement stmt = prepare("SELECT seq, path, parent FROM changes WHERE seq > ? ORDER BY seq");
            stmt.bind(1, lastSeq);
            while (stmt.step()) {
                lastSeq = stmt.int64(0);
                paths.insert(stmt.text(1));
                parents.insert(stmt.text(2));
            }
        }
        // The ids are copied because refresh can erase entries through deliverError; ids already
        // gone are skipped.
        const QList<quint64> ids = listeners.keys();
        for (quint64 id : ids) {
            const auto it = listeners.constFind(id);
            if (it == listeners.cend())
                continue;
            const bool affected = refreshAll
                || (it->isQuery ? parents.contains(it->query.collection) : paths.contains(it->path));
            if (affected)
                refresh(id);
        }
    }

    // Runs from the timer, so failures are only logged; the next tick tries again.
    void pollOtherProcesses()
    {
        try {
            const int version = currentDataVersion();
            if (version != dataVersion) {
                dataVersion = version;
                processChanges();
            }
        } catch (const FirebaseException &error) {
            qCWarning(lcFirebase) << "document store: polling for changes failed:" << error.what();
        }
    }

    // The timer is made on first use and parented to the worker's receiver, so it fires on the
    // worker thread. It runs only while at least one listener exists.
    void updatePolling()
    {
        if (!poll) {
            poll = new QTimer(worker->receiver());
            poll->setInterval(kPollIntervalMs);
            QObject::connect(poll, &QTimer::timeout, poll, [this] { pollOtherProcesses(); });
        }
        if (listeners.isEmpty())
            poll->stop();
        else if (!poll->isActive())
            poll->start();
    }
};

// State kept on the caller's side: triggers, the count of running triggers and the sinks by id.
// The id counter is atomic; the other members have no locking.
struct EmbeddedFirestore::UiState {
    QList<std::pair<QStringList, Trigger>> triggers;
    int runningTriggers = 0;
    std::atomic<quint64> nextListener { 1 };
    QHash<quint64, std::shared_ptr<Sink>> sinks;
};

namespace {
// One live store per absolute file path. Weak entries let the last handle close a store, and a
// later open then makes a new one.
QHash<QString, std::weak_ptr<EmbeddedFirestore>> &openStores()
{
    // Never destroyed: stores held by static handles close at exit, after function statics made
    // before them are gone.
    static auto *stores = new QHash<QString, std::weak_ptr<EmbeddedFirestore>>;
    return *stores;
}
} // namespace

// The path is made absolute before lookup, so different spellings of one file share a store.
std::shared_ptr<EmbeddedFirestore> EmbeddedFirestore::open(const QString &databaseFile)
{
    const QString key = QFileInfo(databaseFile).absoluteFilePath();
    if (auto existing = openStores().value(key).lock())
        return existing;
    if (!QDir().mkpath(QFileInfo(key).absolutePath()))
        fail(QStringLiteral("unavailable"), QStringLiteral("the folder of %1 cannot be made").arg(key));
    std::shared_ptr<EmbeddedFirestore> store(new EmbeddedFirestore(key));
    openStores().insert(key, store);
    return store;
}

// The database is opened on the worker, the thread that will use it, and the constructor blocks on
// the semaphore until that finishes. The by-reference captures stay valid because of that wait. On
// failure, the worker is stopped and the error rethrown to the caller.
EmbeddedFirestore::EmbeddedFirestore(QString file)
    : file_(std::move(file))
    , impl_(std::make_unique<Impl>())
    , worker_(std::make_unique<WorkerThread>(QStringLiteral("document store")))
    , ui_(std::make_unique<UiState>())
{
    impl_->worker = worker_.get();
    std::exception_ptr error;
    QSemaphore done;
    worker_->post([&] {
        try {
            impl_->openDatabase(file_);
        } catch (...) {
            error = std::current_exception();
        }
        done.release();
    });
    done.acquire();
    if (error) {
        worker_->shutdown();
        std::rethrow_exception(error);
    }
}

// Sinks are deactivated first, so callbacks already queued do nothing. The Impl is destroyed only
// after the worker has stopped. The registry entry is erased only if it is expired, because open()
// may already have stored a newer store under the same path.
EmbeddedFirestore::~EmbeddedFirestore()
{
    for (const std::shared_ptr<Sink> &sink : std::as_const(ui_->sinks))
        sink->active = false;
    worker_->shutdown();
    // The worker has stopped: the connection and its statements can be closed from here.
    impl_.reset();
    const auto it = openStores().find(file_);
    if (it != openStores().end() && it->expired())
        openStores().erase(it);
}

// `self` keeps the store alive until the coroutine ends, since the worker job captures the raw
// `this`; the other request methods follow the same pattern.
QCoro::Task<RawDocument> EmbeddedFirestore::getDocument(RequestContext context, QString path)
{
    std::shared_ptr<EmbeddedFirestore> self = shared_from_this();
    // Named awaits (GCC 12): docs/ARCHITECTURE.md.
    JobAwaiter<RawDocument> job(worker_.get(), [this, context, path] { return impl_->get(context, path); });
    co_return co_await job;
}

QCoro::Task<QList<RawDocument>> EmbeddedFirestore::runQuery(RequestContext context, QuerySpec query)
{
    std::shared_ptr<EmbeddedFirestore> self = shared_from_this();
    JobAwaiter<QList<RawDocument>> job(worker_.get(), [this, context, query] {
        impl_->checkQuery(context, query);
        return impl_->query(query);
    });
    co_return co_await job;
}

QCoro::Task<qint64> EmbeddedFirestore::countQuery(RequestContext context, QuerySpec query)
{
    std::shared_ptr<EmbeddedFirestore> self = shared_from_this();
    JobAwaiter<qint64> job(worker_.get(), [this, context, query] {
        impl_->checkQuery(context, query);
        return impl_->count(query);
    });
    co_return co_await job;
}

// After the commit, the worker records the data version and schedules processChanges, which finds
// this write in the change log. Triggers then run on the caller's thread with the outcome.
QCoro::Task<WriteOutcome> EmbeddedFirestore::write(RequestContext context, WriteRequest request)
{
    std::shared_ptr<EmbeddedFirestore> self = shared_from_this();
    JobAwaiter<WriteOutcome> job(worker_.get(), [this, context, request] {
        WriteOutcome result = impl_->write(context, request);
        impl_->dataVersion = impl_->currentDataVersion();
        impl_->scheduleProcess();
        return result;
    });
    WriteOutcome outcome = co_await job;
    runTriggers(request.path, outcome);
    co_return outcome;
}

// The id and sink are registered on the caller's thread before the worker sees them, so
// removeListener and isListenerActive work at once. A receiver's destruction removes the listener
// through a weak pointer, so a store already gone is not touched. The first access check runs on
// the worker. A refusal is delivered as an error through a brief Listener entry, using the same
// single-shot path as later errors. Otherwise the first result is delivered at once and polling
// starts.
quint64 EmbeddedFirestore::listen(RequestContext context, bool isQuery, QuerySpec query, QString path,
    QObject *receiver, QueryCallback onQuery, DocumentCallback onDocument, ErrorCallback onError)
{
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
        std::weak_ptr<EmbeddedFirestore> weak = weak_from_this();
        // Using the sink's thread as context makes the removal run on that thread.
        QObject::connect(receiver, &QObject::destroyed, sink->thread, [weak, id] {
            if (auto self = weak.lock())
                self->removeListener(id);
        });
    }
    worker_->post([this, id, context = std::move(context), isQuery, query = std::move(query),
                      path = std::move(path), sink] {
        try {
            if (isQuery)
                impl_->checkQuery(context, query);
            else
                impl_->get(context, path);
        } catch (const FirebaseException &error) {
            impl_->listeners.insert(
                id, Impl::Listener { context, isQuery, query, path, sink, false, {}, {} });
            impl_->deliverError(id, error);
            return;
        }
        impl_->listeners.insert(id, Impl::Listener { context, isQuery, query, path, sink, false, {}, {} });
        impl_->refresh(id);
        impl_->updatePolling();
    });
    return id;
}

quint64 EmbeddedFirestore::listenQuery(
    RequestContext context, QuerySpec query, QObject *receiver, QueryCallback onNext, ErrorCallback onError)
{
    return listen(
        std::move(context), true, std::move(query), {}, receiver, std::move(onNext), {}, std::move(onError));
}

quint64 EmbeddedFirestore::listenDocument(
    RequestContext context, QString path, QObject *receiver, DocumentCallback onNext, ErrorCallback onError)
{
    return listen(
        std::move(context), false, {}, std::move(path), receiver, {}, std::move(onNext), std::move(onError));
}

// The sink is taken and deactivated on the caller's thread, so no callback runs after this
// returns; the worker drops its entry later. Unknown or repeated ids do nothing.
void EmbeddedFirestore::removeListener(quint64 id)
{
    const auto sink = ui_->sinks.take(id);
    if (!sink)
        return;
    sink->active = false;
    worker_->post([this, id] {
        impl_->listeners.remove(id);
        impl_->updatePolling();
    });
}

// False for an unknown or removed id, and also once an error has ended the listener.
bool EmbeddedFirestore::isListenerActive(quint64 id) const
{
    const auto sink = ui_->sinks.value(id);
    return sink && sink->active;
}

// Blocks until the worker holds the rule, so any request posted after this returns is checked by
// it.
void EmbeddedFirestore::setAccessRule(AccessRule rule)
{
    QSemaphore done;
    worker_->post([&] {
        impl_->rule = std::move(rule);
        done.release();
    });
    done.acquire();
}

// The pattern is split on '/' and compared by matchPattern against the path of every later write.
void EmbeddedFirestore::addTrigger(QString pattern, Trigger trigger)
{
    ui_->triggers.append({ pattern.split(QLatin1Char('/')), std::move(trigger) });
}

namespace {
// `keep` holds the store while the trigger runs. A failure is logged, not rethrown, and the
// running count drops on both paths, which waitForTriggers depends on.
QCoro::Task<void> runOneTrigger(
    std::shared_ptr<EmbeddedFirestore> keep, Trigger trigger, WriteEvent event, int *running)
{
    try {
        QCoro::Task<void> task = trigger(event);
        co_await task;
    } catch (const std::exception &error) {
        qCWarning(lcFirebase) << "document store: trigger for" << event.path << "failed:" << error.what();
    }
    --*running;
    Q_UNUSED(keep);
}
} // namespace

// Nothing runs when the write changed nothing, such as identical data set again or a missing
// document deleted. Every matching pattern gets its own event and its own parameters.
void EmbeddedFirestore::runTriggers(const QString &path, const WriteOutcome &outcome)
{
    if (ui_->triggers.isEmpty() || outcome.before == outcome.after)
        return;
    const QStringList segments = path.split(QLatin1Char('/'));
    for (const auto &[pattern, trigger] : std::as_const(ui_->triggers)) {
        WriteEvent event;
        if (!matchPattern(pattern, segments, &event.params))
            continue;
        event.path = path;
        event.before = outcome.before;
        event.after = outcome.after;
        ++ui_->runningTriggers;
        runOneTrigger(shared_from_this(), trigger, std::move(event), &ui_->runningTriggers);
    }
}

// Returns only after three consecutive rounds with no trigger running. Each round is a round trip
// through the worker, so a write a trigger has just posted completes and hands its outcome back,
// and any triggers it starts are counted before the next look.
QCoro::Task<void> EmbeddedFirestore::waitForTriggers()
{
    std::shared_ptr<EmbeddedFirestore> self = shared_from_this();
    // Triggers may start further triggers through their writes: wait until none runs and the
    // writes they made have been handed back.
    int quietRounds = 0;
    while (quietRounds < 3) {
        if (ui_->runningTriggers == 0)
            ++quietRounds;
        else
            quietRounds = 0;
        JobAwaiter<int> roundTrip(worker_.get(), [] { return 0; });
        co_await roundTrip;
    }
}

} // namespace norvind::firebase
