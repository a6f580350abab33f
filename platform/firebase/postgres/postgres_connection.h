// One libpq connection used from one thread: parameterised statements whose failures become the
// store's errors ("unavailable" when the server cannot be reached, RetryTransaction for a lost race,
// "internal" otherwise), notifications, and reconnection after the server went away.
#pragma once

#include "firebase/firebase_exception.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

struct pg_conn;
struct pg_result;

namespace norvind::firebase::postgres {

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

private:
    pg_result *result_;
};

struct Notification {
    int senderPid = 0;
    QString payload;
};

class Connection {
public:
    // Connects at once; throws FirebaseException "unavailable" when it cannot.
    explicit Connection(QString conninfo);
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // Runs one statement with text parameters ($1, $2, ...): qint64 and bool as integers, double in
    // its shortest exact form, QString and QByteArray as UTF-8 text, an invalid or null value as NULL.
    Result exec(const char *sql, const QVariantList &params = {});
    // Runs statements without parameters (schema, LISTEN, transaction control).
    void execScript(const char *sql);

    // False once the server went away; reconnect() tries again.
    bool isOk() const;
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
    pg_conn *conn_ = nullptr;
    QList<Notification> buffered_;
    QHash<QByteArray, QByteArray> prepared_;
    std::function<void()> hook_;
};

} // namespace norvind::firebase::postgres
