// The embedded dictionary database client over SQLite.
#include <supabase/embedded_client.h>

#include <supabase/sqlite_rows.h>

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <sqlite3.h>

#include <exception>
#include <stdexcept>

namespace norvind::supabase {

namespace {

// What the worker hands back: rows, or the error to raise on the caller's thread.
struct Outcome {
    Rows rows;
    std::exception_ptr error;
};

QString quotedName(const QString &name)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!plain.match(name).hasMatch())
        throw std::invalid_argument("not a plain table or column name: " + name.toStdString());
    return u'"' + name + u'"';
}

} // namespace

EmbeddedClient::EmbeddedClient(QString databasePath, const ProcedureRegistry &registry)
    : path_(std::move(databasePath))
    , registry_(registry)
{
    if (!QFileInfo(path_).isFile())
        throw DatabaseError("the dictionary database file does not exist: " + path_.toStdString());
    // One connection, used by one thread at a time; the thread stays for the client's lifetime.
    worker_.setMaxThreadCount(1);
    worker_.setExpiryTimeout(-1);
}

EmbeddedClient::~EmbeddedClient()
{
    worker_.waitForDone();
}

sqlite3 *EmbeddedClient::connection()
{
    if (db_.handle())
        return db_.handle();
    sqlite::Connection db;
    try {
        db = sqlite::Connection(path_, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
    } catch (const sqlite::Error &e) {
        throw DatabaseError("cannot open the dictionary database " + path_.toStdString() + ": " + e.what());
    }
    try {
        registerSqlFunctions(db.handle());
        // Reading the schema here turns a file that is not a database into a clear error now.
        queryRows(db.handle(), QStringLiteral("SELECT count(*) FROM sqlite_schema"));
    } catch (const DatabaseError &e) {
        throw DatabaseError("cannot open the dictionary database " + path_.toStdString() + ": " + e.what());
    }
    db_ = std::move(db);
    return db_.handle();
}

QCoro::Task<Rows> EmbeddedClient::run(std::function<Rows(sqlite3 *)> work)
{
    std::function<Outcome()> job = [this, work]() -> Outcome {
        try {
            return Outcome { work(connection()), nullptr };
        } catch (...) {
            return Outcome { {}, std::current_exception() };
        }
    };
    QFuture<Outcome> future = QtConcurrent::run(&worker_, job);
    Outcome outcome = co_await future;
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    co_return std::move(outcome.rows);
}

std::pair<QString, QVariantList> EmbeddedClient::selectStatement(const TableQuery &query)
{
    QStringList columns;
    for (const QString &column : query.columns)
        columns << quotedName(column.trimmed());
    QString sql = QStringLiteral("SELECT %1 FROM %2")
                      .arg(columns.isEmpty() ? QStringLiteral("*") : columns.join(QStringLiteral(", ")),
                          quotedName(query.table));
    QVariantList values;
    QStringList conditions;

    if (query.ilikePrefix) {
        // A range over the lower-cased column: exact for prefixes, served by an index on
        // unicode_lower(column), and the value is never read as a pattern.
        const QString column = QStringLiteral("unicode_lower(%1)").arg(quotedName(query.ilikePrefix->column));
        const QString low = unicodeLower(query.ilikePrefix->prefix);
        const QString high = prefixUpperBound(low);
        if (!low.isEmpty()) {
            values << low;
            conditions << QStringLiteral("%1 >= ?%2").arg(column).arg(values.size());
        }
        if (!high.isEmpty()) {
            values << high;
            conditions << QStringLiteral("%1 < ?%2").arg(column).arg(values.size());
        }
    }
    if (query.in) {
        // One bound JSON array, however long the list.
        values << QString::fromUtf8(
            QJsonDocument(QJsonArray::fromVariantList(query.in->values)).toJson(QJsonDocument::Compact));
        conditions << QStringLiteral("%1 IN (SELECT value FROM json_each(?%2))")
                          .arg(quotedName(query.in->column))
                          .arg(values.size());
    }
    if (!conditions.isEmpty())
        sql += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    if (query.order) {
        sql += QStringLiteral(" ORDER BY %1 %2 %3")
                   .arg(quotedName(query.order->column),
                       query.order->ascending ? QStringLiteral("ASC") : QStringLiteral("DESC"),
                       query.order->nullsLast ? QStringLiteral("NULLS LAST") : QStringLiteral("NULLS FIRST"));
    }
    if (query.range) {
        const auto [from, to] = *query.range;
        const qint64 offset = std::max(0, from);
        const qint64 count = qint64(to) - offset + 1;
        if (count <= 0)
            return {};
        values << count << offset;
        sql += QStringLiteral(" LIMIT ?%1 OFFSET ?%2").arg(values.size() - 1).arg(values.size());
    }
    return { sql, values };
}

// The work is built as a named local before the co_await: GCC 12 mishandles structured bindings
// and lambda temporaries inside coroutine frames.
QCoro::Task<Rows> EmbeddedClient::select(TableQuery query)
{
    const std::pair<QString, QVariantList> statement = selectStatement(query);
    if (statement.first.isEmpty())
        co_return Rows {};
    std::function<Rows(sqlite3 *)> work
        = [statement](sqlite3 *db) { return queryRows(db, statement.first, statement.second); };
    co_return co_await run(std::move(work));
}

QCoro::Task<Rows> EmbeddedClient::rpc(QString function, QVariantMap arguments)
{
    std::optional<Procedure> procedure = registry_.find(function);
    if (!procedure)
        throw DatabaseError("the database function does not exist: " + function.toStdString());
    std::function<Rows(sqlite3 *)> work
        = [procedure = *procedure, arguments](sqlite3 *db) { return procedure(db, arguments); };
    co_return co_await run(std::move(work));
}

} // namespace norvind::supabase
