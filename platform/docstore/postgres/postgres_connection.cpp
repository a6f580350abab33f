// libpq under the PostgreSQL engine and the server's tables.
#include "postgres_connection.h"

#include "docstore/logging.h"
#include "docstore/storage_engine.h"

#include <QDebug>
#include <QLocale>

#include <libpq-fe.h>
#include <poll.h>

#include <vector>

namespace norvind::docstore::postgres {

namespace {

// What libpq says names hosts and ports: it is logged, and callers are told only that the database
// is out of reach.
[[noreturn]] void unreachable(const QString &detail)
{
    if (!detail.isEmpty())
        qCWarning(lcDocstore).noquote() << "database:" << detail;
    throw FirebaseException(
        QStringLiteral("unavailable"), QStringLiteral("The database cannot be reached; try again later."));
}

// SQLSTATEs of a transaction that lost a race with another one and may run again: serialization
// failure, deadlock, and a unique key taken meanwhile (two creations of one document).
// The SQLSTATE of a statement cancelled by the time-out or on request.
bool isCancelled(const char *state)
{
    return state && QByteArray(state) == "57014";
}

bool isRace(const char *state)
{
    if (!state)
        return false;
    const QByteArray code(state);
    return code == "40001" || code == "40P01" || code == "23505";
}

QByteArray textOf(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return QByteArray::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::Bool:
        return value.toBool() ? "1" : "0";
    case QMetaType::QString:
        return value.toString().toUtf8();
    case QMetaType::QByteArray:
        return value.toByteArray();
    default:
        return QByteArray::number(value.toLongLong());
    }
}

} // namespace

Result::Result(pg_result *result)
    : result_(result)
{ }

Result::~Result()
{
    if (result_)
        PQclear(result_);
}

Result::Result(Result &&other) noexcept
    : result_(std::exchange(other.result_, nullptr))
{ }

int Result::rows() const
{
    return PQntuples(result_);
}

qint64 Result::affected() const
{
    return QByteArray(PQcmdTuples(result_)).toLongLong();
}

bool Result::isNull(int row, int column) const
{
    return PQgetisnull(result_, row, column) != 0;
}

QByteArray Result::bytes(int row, int column) const
{
    return QByteArray(PQgetvalue(result_, row, column), PQgetlength(result_, row, column));
}

Connection::Connection(QString conninfo, QByteArray sessionSetup)
    : conninfo_(std::move(conninfo))
    , sessionSetup_(std::move(sessionSetup))
{
    if (!reconnect())
        unreachable(conn_ ? QString::fromUtf8(PQerrorMessage(conn_)).trimmed() : QString());
}

Connection::~Connection()
{
    if (cancel_)
        PQfreeCancel(cancel_);
    if (conn_)
        PQfinish(conn_);
}

void Connection::cancelRunning()
{
    const std::lock_guard<std::mutex> lock(cancelMutex_);
    char error[256];
    if (cancel_ && !PQcancel(cancel_, error, int(sizeof error)))
        qCWarning(lcDocstore) << "database: a statement could not be cancelled:" << error;
}

bool Connection::reconnect()
{
    {
        const std::lock_guard<std::mutex> lock(cancelMutex_);
        if (cancel_)
            PQfreeCancel(std::exchange(cancel_, nullptr));
    }
    if (conn_)
        PQfinish(conn_);
    prepared_.clear();
    // The given string may be a URI or key=value pairs; a time-out is added unless it sets one.
    const QByteArray info = conninfo_.toUtf8();
    const char *keywords[] = { "connect_timeout", "dbname", "application_name", nullptr };
    const char *values[] = { "5", info.constData(), "norvind", nullptr };
    conn_ = PQconnectdbParams(keywords, values, 1);
    if (PQstatus(conn_) != CONNECTION_OK)
        return false;
    {
        const std::lock_guard<std::mutex> lock(cancelMutex_);
        cancel_ = PQgetCancel(conn_);
    }
    // The server's notices ("already exists, skipping") are not for the program's output.
    PQsetNoticeProcessor(
        conn_, [](void *, const char *) {}, nullptr);
    if (!sessionSetup_.isEmpty()) {
        pg_result *result = PQexec(conn_, sessionSetup_.constData());
        const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
        PQclear(result);
        return ok;
    }
    return true;
}

QByteArray Connection::prepared(const char *sql, int paramCount)
{
    const QByteArray text(sql);
    if (const auto it = prepared_.constFind(text); it != prepared_.cend())
        return *it;
    // Statements are parsed once per session; past the bound (unusual query shapes) they are not kept.
    if (prepared_.size() >= kMaxPrepared)
        return {};
    QByteArray name = "s" + QByteArray::number(prepared_.size());
    pg_result *result = PQprepare(conn_, name.constData(), sql, paramCount, nullptr);
    if (PQresultStatus(result) != PGRES_COMMAND_OK) {
        // A cancelled preparation (it waited for a lock past the time-out) is not tried again.
        if (isCancelled(PQresultErrorField(result, PG_DIAG_SQLSTATE)))
            failWith(result);
        PQclear(result);
        return {}; // the plain execution reports the failure
    }
    PQclear(result);
    prepared_.insert(text, name);
    return name;
}

bool Connection::isOk() const
{
    return conn_ && PQstatus(conn_) == CONNECTION_OK;
}

bool Connection::isAlive()
{
    // Bounded: a session that keeps receiving notifications is read a few times at most.
    for (int reads = 0; isOk() && reads < 8; ++reads) {
        pollfd ready { PQsocket(conn_), POLLIN, 0 };
        if (::poll(&ready, 1, 0) <= 0)
            break;
        // The server's goodbye comes first, then the end of the stream, which marks the session gone.
        if (PQconsumeInput(conn_) == 0)
            break;
        keepNotifications();
    }
    return isOk();
}

int Connection::socket() const
{
    return PQsocket(conn_);
}

int Connection::backendPid() const
{
    return PQbackendPID(conn_);
}

void Connection::failWith(pg_result *result)
{
    const char *state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    const bool race = isRace(state);
    const QString message
        = QString::fromUtf8(result ? PQresultErrorMessage(result) : PQerrorMessage(conn_)).trimmed();
    const bool lost = PQstatus(conn_) != CONNECTION_OK || (state && QByteArray(state).startsWith("08"))
        || (state && QByteArray(state).startsWith("57P"));
    // A statement cancelled by the session's time-out (or on request): the session stays usable.
    const bool cancelled = isCancelled(state);
    if (result)
        PQclear(result);
    if (race)
        throw RetryTransaction {};
    if (lost)
        unreachable(message);
    if (cancelled)
        throw FirebaseException(QStringLiteral("deadline-exceeded"),
            QStringLiteral("The request took longer than the database allows."));
    throw FirebaseException(QStringLiteral("internal"), message);
}

Result Connection::exec(const char *sql, const QVariantList &params, Format answer)
{
    if (!isOk())
        unreachable({});
    std::vector<QByteArray> texts;
    std::vector<const char *> values;
    std::vector<int> lengths;
    std::vector<int> formats;
    texts.reserve(size_t(params.size())); // values point into texts: no reallocation
    for (const QVariant &param : params) {
        const bool binary = param.metaType() == QMetaType::fromType<Binary>();
        const bool null = !param.isValid() || (!binary && param.isNull());
        texts.push_back(null ? QByteArray() : binary ? param.value<Binary>().data : textOf(param));
        values.push_back(null ? nullptr : texts.back().constData());
        lengths.push_back(int(texts.back().size()));
        formats.push_back(binary ? 1 : 0);
    }
    const int resultFormat = answer == Format::Binary ? 1 : 0;
    pg_result *result = nullptr;
    const QByteArray name = prepared(sql, int(values.size()));
    if (name.isEmpty())
        result = PQexecParams(conn_, sql, int(values.size()), nullptr, values.data(), lengths.data(),
            formats.data(), resultFormat);
    else
        result = PQexecPrepared(conn_, name.constData(), int(values.size()), values.data(), lengths.data(),
            formats.data(), resultFormat);
    const ExecStatusType status = PQresultStatus(result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        failWith(result);
    ++completed_;
    keepNotifications();
    return Result(result);
}

void Connection::execScript(const char *sql)
{
    if (!isOk())
        unreachable({});
    pg_result *result = PQexec(conn_, sql);
    const ExecStatusType status = PQresultStatus(result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        failWith(result);
    PQclear(result);
    ++completed_;
    keepNotifications();
}

QByteArray Connection::literal(const QString &text)
{
    if (!isOk())
        unreachable({});
    const QByteArray utf8 = text.toUtf8();
    char *escaped = PQescapeLiteral(conn_, utf8.constData(), size_t(utf8.size()));
    if (!escaped)
        failWith(nullptr);
    QByteArray out(escaped);
    PQfreemem(escaped);
    return out;
}

void Connection::rollbackQuietly() noexcept
{
    if (isOk())
        PQclear(PQexec(conn_, "ROLLBACK"));
}

void Connection::keepNotifications()
{
    const bool had = !buffered_.isEmpty();
    while (PGnotify *notify = PQnotifies(conn_)) {
        buffered_.append({ notify->be_pid, QString::fromUtf8(notify->extra) });
        PQfreemem(notify);
    }
    if (!had && !buffered_.isEmpty() && hook_)
        hook_();
}

QList<Notification> Connection::takeNotifications()
{
    QList<Notification> out = std::exchange(buffered_, {});
    if (!conn_ || PQconsumeInput(conn_) == 0)
        return out;
    while (PGnotify *notify = PQnotifies(conn_)) {
        out.append({ notify->be_pid, QString::fromUtf8(notify->extra) });
        PQfreemem(notify);
    }
    return out;
}

} // namespace norvind::docstore::postgres
