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
    const QFileInfo file(path_);
    if (!file.exists())
        throw DatabaseError("the dictionary database file does not exist: " + path_.toStdString());
    if (!file.isFile())
        throw DatabaseError("the dictionary database address is not a file: " + path_.toStdString());
    db_ = openChecked(path_);
    // One connection, used by one thread at a time; the thread stays for the client's lifetime.
    worker_.setMaxThreadCount(1);
    worker_.setExpiryTimeout(-1);
}

EmbeddedClient::~EmbeddedClient()
{
    worker_.waitForDone();
}

sqlite::Connection EmbeddedClient::openChecked(const QString &path)
{
    sqlite::Connection db;
    try {
        db = sqlite::Connection(path, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
    } catch (const sqlite::Error &e) {
        throw DatabaseError("cannot open the dictionary database " + path.toStdString() + ": " + e.what());
    }
    try {
        registerSqlFunctions(db.handle());
        useAsReadOnlyFile(db.handle());
        // Reading the schema turns a file that is not a database into an error now, not at the first
        // read; SQLite takes an empty file for an empty database, and reads a truncated one until it
        // reaches a missing page, so both are checked here too.
        const Row schema = queryRows(db.handle(),
            QStringLiteral(
                "SELECT (SELECT count(*) FROM sqlite_schema WHERE type = 'table') AS tables, "
                "(SELECT page_count * page_size FROM pragma_page_count, pragma_page_size) AS bytes"))
                               .value(0);
        if (schema.value(QStringLiteral("tables")).toLongLong() == 0)
            throw DatabaseError("it holds no table");
        if (schema.value(QStringLiteral("bytes")).toLongLong() > QFileInfo(path).size())
            throw DatabaseError("the file is shorter than its header says (truncated)");
    } catch (const DatabaseError &e) {
        throw DatabaseError("cannot open the dictionary database " + path.toStdString() + ": " + e.what());
    }
    return db;
}

QCoro::Task<Rows> EmbeddedClient::run(std::function<Rows(sqlite3 *)> work)
{
    std::function<Outcome()> job = [this, work]() -> Outcome {
        try {
            return Outcome { work(db_.handle()), nullptr };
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
        const QString low = unicodeLower(cleanedQueryText(query.ilikePrefix->prefix));
        // A prefix that cleaning emptied (only control characters or unpaired surrogates) was asked
        // for, not "anything": it names no row.
        if (low.isEmpty() && !query.ilikePrefix->prefix.isEmpty())
            return {};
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

// The work is built as a named local before the co_await. Named awaits (GCC 12): docs/ARCHITECTURE.md.
QCoro::Task<Rows> EmbeddedClient::select(TableQuery query)
{
    const std::pair<QString, QVariantList> statement = selectStatement(query);
    if (statement.first.isEmpty())
        co_return Rows {};
    std::function<Rows(sqlite3 *)> work
        = [statement](sqlite3 *db) { return queryRows(db, statement.first, statement.second); };
    co_return co_await run(std::move(work));
}

Procedure EmbeddedClient::procedure(const QString &function) const
{
    std::optional<Procedure> procedure = registry_.find(function);
    if (!procedure)
        throw DatabaseError("the database function does not exist: " + function.toStdString());
    return *procedure;
}

QCoro::Task<Rows> EmbeddedClient::rpc(QString function, QVariantMap arguments)
{
    Procedure procedure = this->procedure(function);
    std::function<Rows(sqlite3 *)> work
        = [procedure, arguments](sqlite3 *db) { return procedure(db, arguments); };
    co_return co_await run(std::move(work));
}

QCoro::Task<QList<RpcResult>> EmbeddedClient::rpcBatch(QList<RpcCall> calls)
{
    std::function<QList<RpcResult>()> job = [this, calls]() {
        QList<RpcResult> results(calls.size());
        for (qsizetype i = 0; i < calls.size(); ++i) {
            results[i].made = isMade(calls, results, i);
            try {
                if (results.at(i).made)
                    results[i].rows = procedure(calls.at(i).function)(db_.handle(), calls.at(i).arguments);
            } catch (...) {
                results[i].error = std::current_exception();
                break;
            }
        }
        return results;
    };
    QFuture<QList<RpcResult>> future = QtConcurrent::run(&worker_, job);
    co_return co_await future;
}

} // namespace norvind::supabase
