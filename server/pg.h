// PostgreSQL access of the server's own tables (users, refresh tokens, objects): a libpq connection
// that reconnects after the database went away, statements with parameters, and a pool of
// connections, each on a worker thread, awaited from the main thread.
#pragma once

#include <firebase/worker_thread.h>

#include <QByteArray>
#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

using PGconn = struct pg_conn;
using PGresult = struct pg_result;

namespace norvind::server {

// A failed statement: the server's SQLSTATE (e.g. "23505" for a unique violation) and message.
class PgError : public std::runtime_error {
public:
    PgError(QByteArray state, const QString &message)
        : std::runtime_error(message.toStdString())
        , state_(std::move(state))
    { }
    const QByteArray &state() const { return state_; }

private:
    QByteArray state_;
};

// One parameter: text, or bytes sent in binary form (bytea), or SQL null.
struct PgParam {
    PgParam(const QString &text) // NOLINT(google-explicit-constructor): parameters read as values
        : value(text.toUtf8())
    { }
    PgParam(const char *text) // NOLINT(google-explicit-constructor)
        : value(text)
    { }
    PgParam(qint64 number) // NOLINT(google-explicit-constructor)
        : value(QByteArray::number(number))
    { }
    static PgParam bytes(QByteArray data)
    {
        PgParam p(QString {});
        p.value = std::move(data);
        p.binary = true;
        return p;
    }
    static PgParam null()
    {
        PgParam p(QString {});
        p.isNull = true;
        return p;
    }
    QByteArray value;
    bool binary = false;
    bool isNull = false;
};

class PgResult {
public:
    explicit PgResult(PGresult *result);
    ~PgResult();
    PgResult(PgResult &&other) noexcept;
    PgResult &operator=(PgResult &&) = delete;
    PgResult(const PgResult &) = delete;
    PgResult &operator=(const PgResult &) = delete;

    int rows() const;
    bool isNull(int row, int column) const;
    // The value as sent by the server (text form, or bytes for a binary result).
    QByteArray bytes(int row, int column) const;
    QString text(int row, int column) const { return QString::fromUtf8(bytes(row, column)); }
    qint64 number(int row, int column) const { return bytes(row, column).toLongLong(); }
    bool boolean(int row, int column) const { return bytes(row, column) == "t"; }
    // The number of rows a command changed.
    qint64 affected() const;

private:
    PGresult *result_;
};

class PgConnection {
public:
    explicit PgConnection(QByteArray conninfo);
    ~PgConnection();
    PgConnection(const PgConnection &) = delete;
    PgConnection &operator=(const PgConnection &) = delete;

    // Runs one statement; binaryResult asks for results in binary form (bytea columns). Throws
    // FirebaseException "unavailable" when the database cannot be reached (the next statement
    // connects again) and PgError when the statement fails.
    PgResult exec(const char *sql, const QList<PgParam> &params = {}, bool binaryResult = false);
    // Runs work in one transaction, rolled back when it throws.
    template <typename F> auto transaction(F work)
    {
        exec("BEGIN");
        try {
            auto result = work();
            exec("COMMIT");
            return result;
        } catch (...) {
            rollbackQuietly();
            throw;
        }
    }
    PGconn *raw();

private:
    PgResult execOnce(const char *sql, const QList<PgParam> &params, bool binaryResult);
    void rollbackQuietly();
    QByteArray conninfo_;
    PGconn *conn_ = nullptr;
};

// Connections on worker threads; a job runs on one of them with its connection and the awaiting
// coroutine resumes on its own thread with the result or the exception.
class PgPool {
public:
    PgPool(const QString &conninfo, int size);
    ~PgPool();
    PgPool(const PgPool &) = delete;
    PgPool &operator=(const PgPool &) = delete;

    template <typename T> QCoro::Task<T> run(std::function<T(PgConnection &)> job)
    {
        Slot &slot = next();
        PgConnection *connection = slot.connection.get();
        firebase::JobAwaiter<T> awaiter(slot.worker.get(), [job, connection] { return job(*connection); });
        co_return co_await awaiter;
    }

private:
    struct Slot {
        std::unique_ptr<firebase::WorkerThread> worker;
        std::unique_ptr<PgConnection> connection;
    };
    Slot &next();
    std::vector<Slot> slots_;
    std::atomic<unsigned> turn_ { 0 };
};

} // namespace norvind::server
