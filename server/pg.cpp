// libpq connections of the server's own tables and the pool that runs them off the main thread.
#include "pg.h"

#include "logging.h"

#include <firebase/firebase_exception.h>

#include <QDebug>

#include <libpq-fe.h>

namespace norvind::server {

namespace {

// Every way of finding the database out of reach ends here, so callers see one "unavailable"
// FirebaseException. That covers a failed connect, a session lost during a statement, and a
// shutdown or connection SQLSTATE.
[[noreturn]] void unavailable()
{
    throw firebase::FirebaseException(
        QStringLiteral("unavailable"), QStringLiteral("The database cannot be reached; try again later."));
}

} // namespace

PgResult::PgResult(PGresult *result)
    : result_(result)
{ }

PgResult::~PgResult()
{
    // A moved-from result holds null, so only the result that still owns the PGresult clears it.
    if (result_)
        PQclear(result_);
}

PgResult::PgResult(PgResult &&other) noexcept
    : result_(std::exchange(other.result_, nullptr))
{ }

int PgResult::rows() const
{
    return PQntuples(result_);
}

bool PgResult::isNull(int row, int column) const
{
    return PQgetisnull(result_, row, column) != 0;
}

QByteArray PgResult::bytes(int row, int column) const
{
    // The length comes from PQgetlength rather than a terminator, so binary bytea values with zero
    // bytes inside are returned whole.
    return { PQgetvalue(result_, row, column), PQgetlength(result_, row, column) };
}

qint64 PgResult::affected() const
{
    // PQcmdTuples gives the count as text, and empty text for commands that report none;
    // toLongLong turns that empty text into 0.
    return QByteArray(PQcmdTuples(result_)).toLongLong();
}

PgConnection::PgConnection(QByteArray conninfo)
    : conninfo_(std::move(conninfo))
{ }

PgConnection::~PgConnection()
{
    if (conn_)
        PQfinish(conn_);
}

// The session is reused while libpq reports it healthy, and is otherwise dropped and opened again.
// A failed connect leaves conn_ null before throwing, so the next call tries afresh instead of
// reusing a broken handle.
PGconn *PgConnection::raw()
{
    if (conn_ && PQstatus(conn_) == CONNECTION_OK)
        return conn_;
    if (conn_)
        PQfinish(conn_);
    conn_ = PQconnectdb(conninfo_.constData());
    if (PQstatus(conn_) != CONNECTION_OK) {
        qCWarning(lcServer).noquote()
            << "database connection failed:" << QString::fromUtf8(PQerrorMessage(conn_)).trimmed();
        PQfinish(conn_);
        conn_ = nullptr;
        unavailable();
    }
    // The result of this setting is cleared unread; it only lowers the notices the session
    // reports.
    PQclear(PQexec(conn_, "SET client_min_messages = warning"));
    return conn_;
}

PgResult PgConnection::exec(const char *sql, const QList<PgParam> &params, bool binaryResult)
{
    // A session the database dropped (a restart) is noticed only when used: a statement outside a
    // transaction is tried once more on a fresh session.
    const bool idle = conn_ && PQstatus(conn_) == CONNECTION_OK && PQtransactionStatus(conn_) == PQTRANS_IDLE;
    try {
        return execOnce(sql, params, binaryResult);
    } catch (const firebase::FirebaseException &) {
        // Inside a transaction the earlier statements died with the session, so running this one
        // alone on a new session would split the transaction: the failure is passed on instead.
        if (!idle)
            throw;
    }
    // raw() sees the broken status and reconnects; a failure on this second try propagates as it
    // is.
    return execOnce(sql, params, binaryResult);
}

PgResult PgConnection::execOnce(const char *sql, const QList<PgParam> &params, bool binaryResult)
{
    PGconn *conn = raw();
    std::vector<const char *> values;
    std::vector<int> lengths;
    std::vector<int> formats;
    for (const PgParam &p : params) {
        // A null value pointer is how PQexecParams marks SQL null.
        values.push_back(p.isNull ? nullptr : p.value.constData());
        lengths.push_back(int(p.value.size()));
        formats.push_back(p.binary ? 1 : 0);
    }
    // With no parameter types given, the server infers each parameter's type from the statement.
    PGresult *raw = PQexecParams(conn, sql, int(params.size()), nullptr, values.data(), lengths.data(),
        formats.data(), binaryResult ? 1 : 0);
    // The result is owned at once, so every throw below frees it.
    PgResult owned(raw);
    const ExecStatusType status = raw ? PQresultStatus(raw) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
        return owned;
    // When the session itself broke, the outcome is reported as "unavailable" rather than as a
    // statement error.
    if (PQstatus(conn) != CONNECTION_OK)
        unavailable();
    const QByteArray state = raw ? QByteArray(PQresultErrorField(raw, PG_DIAG_SQLSTATE)) : QByteArray();
    // Administrator shutdown and "cannot connect now" leave the connection open for a moment.
    if (state.startsWith("57P") || state.startsWith("08"))
        unavailable();
    // The SQLSTATE is empty when libpq returned no result at all.
    throw PgError(state, QString::fromUtf8(PQerrorMessage(conn)).trimmed());
}

void PgConnection::rollbackQuietly()
{
    // On a dead session there is nothing to roll back: the server ended the transaction with the
    // session.
    if (conn_ && PQstatus(conn_) == CONNECTION_OK)
        PQclear(PQexec(conn_, "ROLLBACK"));
}

PgPool::PgPool(const QString &conninfo, int size)
{
    // Each slot pairs one worker thread with one connection, and run() hands a slot's connection
    // only to that slot's worker. Connections are opened lazily by the first statement, not here.
    for (int i = 0; i < size; ++i) {
        Slot slot;
        slot.worker = std::make_unique<firebase::WorkerThread>(QStringLiteral("database %1").arg(i));
        slot.connection = std::make_unique<PgConnection>(conninfo.toUtf8());
        slots_.push_back(std::move(slot));
    }
}

PgPool::~PgPool()
{
    // Workers stop in the destructor body, and the connections close afterwards when slots_ is
    // destroyed, so no job is still using a connection that is being finished.
    for (Slot &slot : slots_)
        slot.worker->shutdown();
}

PgPool::Slot &PgPool::next()
{
    // Round robin: turn_ is atomic, so concurrent callers get distinct turns. For example, with 3
    // slots, turns 0,1,2,3 pick slots 0,1,2,0. A busy slot is not skipped.
    return slots_.at(turn_++ % slots_.size());
}

} // namespace norvind::server
