// One libpq connection used from one thread, the only libpq wrapper of the project (the document
// store's engine and the server's own tables use it): parameterised statements whose failures become
// the store's errors ("unavailable" when the server cannot be reached, RetryTransaction for a lost
// race, "internal" otherwise), transactions, notifications, and reconnection after the server went
// away.
#pragma once

#include "firebase/firebase_exception.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <mutex>

struct pg_cancel;
struct pg_conn;
struct pg_result;

namespace norvind::docstore::postgres {

// The store is written in the client interfaces\' terms: documents, queries, callers, errors.
using namespace norvind::firebase;

// A parameter sent as bytes (a bytea column), not as text.
struct Binary {
    QByteArray data;
};

// How a statement's answer is sent: text, or bytes as stored (bytea columns read whole).
enum class Format { Text, Binary };

class Result {
public:
    explicit Result(pg_result *result);
    ~Result();
    Result(Result &&other) noexcept;
    Result(const Result &) = delete;
    Result &operator=(const Result &) = delete;
    Result &operator=(Result &&) = delete;

    int rows() const;
    bool isNull(int row, int column) const;
    QByteArray bytes(int row, int column) const;
    QString text(int row, int column) const { return QString::fromUtf8(bytes(row, column)); }
    qint64 int64(int row, int column) const { return bytes(row, column).toLongLong(); }
    bool boolean(int row, int column) const { return bytes(row, column) == "t"; }
    // The number of rows a command changed.
    qint64 affected() const;

private:
    pg_result *result_;
};

struct Notification {
    int senderPid = 0;
    QString payload;
};

class Connection {
public:
    // Connects at once; throws FirebaseException "unavailable" when it cannot. sessionSetup (a
    // script of SET statements) runs on every new session, reconnections included.
    explicit Connection(QString conninfo, QByteArray sessionSetup = {});
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // Runs one statement with parameters ($1, $2, ...): qint64 and bool as integers, double in its
    // shortest exact form, QString and QByteArray as UTF-8 text, Binary as bytes, an invalid or null
    // value as NULL.
    Result exec(const char *sql, const QVariantList &params = {}, Format answer = Format::Text);
    // Runs statements without parameters (schema, LISTEN, transaction control).
    void execScript(const char *sql);
    // text as a quoted SQL literal, escaped for this session, for a script.
    QByteArray literal(const QString &text);
    // Runs work in one transaction, rolled back when it throws.
    template <typename F> auto transaction(F work)
    {
        execScript("BEGIN");
        try {
            auto result = work();
            execScript("COMMIT");
            return result;
        } catch (...) {
            rollbackQuietly();
            throw;
        }
    }
    void rollbackQuietly() noexcept;
    // Asks the server to stop the statement this session runs, from any thread: it fails with
    // "deadline-exceeded" and the session goes on. Nothing happens while none runs.
    void cancelRunning();
    // How many statements have succeeded on this connection: a job that fails with none done may run
    // again on a fresh session.
    quint64 completed() const { return completed_; }

    // False once the server went away; reconnect() tries again.
    bool isOk() const;
    // isOk() after reading what the server sent meanwhile: a session the server ended while it was
    // idle (a restart) shows as gone now, before a statement fails on it.
    bool isAlive();
    // A fresh session after a loss; false while the server still cannot be reached.
    bool reconnect();
    int socket() const;
    int backendPid() const;
    // Reads what the server sent and hands back the notifications received, also those that came
    // with the answers of statements.
    QList<Notification> takeNotifications();
    // Called when a statement's answer brought notifications (which no socket event then announces).
    void setNotificationHook(std::function<void()> hook) { hook_ = std::move(hook); }

private:
    static constexpr qsizetype kMaxPrepared = 200;
    [[noreturn]] void failWith(pg_result *result);
    void keepNotifications();
    // The name of the session's prepared statement of sql, made on first use; empty when it is not
    // kept.
    QByteArray prepared(const char *sql, int paramCount);
    QString conninfo_;
    QByteArray sessionSetup_;
    pg_conn *conn_ = nullptr;
    std::mutex cancelMutex_;
    pg_cancel *cancel_ = nullptr; // of conn_, under cancelMutex_
    QList<Notification> buffered_;
    QHash<QByteArray, QByteArray> prepared_;
    std::function<void()> hook_;
    quint64 completed_ = 0;
};

} // namespace norvind::docstore::postgres

Q_DECLARE_METATYPE(norvind::docstore::postgres::Binary)
