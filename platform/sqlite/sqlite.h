// RAII handles over the SQLite C API: one connection, prepared statements with typed binds and
// column reads. Every failure throws sqlite::Error with SQLite's own message.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QVariant>

#include <stdexcept>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace norvind::sqlite {

class Error : public std::runtime_error {
public:
    // what() is "<context>: <message>", or the message alone without a context.
    Error(int code, const std::string &message, const std::string &context = {});

    int code() const { return code_; }
    // SQLite's own text, without the context.
    const std::string &message() const { return message_; }
    // Another connection holds the lock past the busy timeout.
    bool busy() const;

private:
    int code_;
    std::string message_;
};

class Connection {
public:
    Connection() = default;
    // Opens the file with SQLite's open flags (SQLITE_OPEN_*); context prefixes its errors.
    Connection(const QString &path, int flags, std::string context = {});
    ~Connection();
    Connection(Connection &&other) noexcept;
    Connection &operator=(Connection &&other) noexcept;
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    sqlite3 *handle() const { return db_; }
    const std::string &context() const { return context_; }

    // Runs statements without results (schema, pragmas, transactions).
    void execute(const char *sql) const;
    // The same, ignoring failure: for a ROLLBACK on the way out of a failed transaction.
    void executeQuietly(const char *sql) const noexcept;
    void setBusyTimeout(int milliseconds) const;
    // Rows changed by the last INSERT, UPDATE or DELETE.
    qint64 changes() const;
    qint64 lastInsertRowId() const;

private:
    sqlite3 *db_ = nullptr;
    std::string context_;
};

// Runs statements without results on a connection the caller owns.
void execute(sqlite3 *db, const char *sql, const std::string &context = {});

class Statement {
public:
    // persistent: the statement lives long and runs many times (a hint for SQLite's allocator).
    Statement(sqlite3 *db, QByteArrayView sql, bool persistent = false, std::string context = {});
    Statement(const Connection &connection, QByteArrayView sql, bool persistent = false);
    ~Statement();
    Statement(Statement &&other) noexcept;
    Statement &operator=(Statement &&other) noexcept;
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    // Makes the statement ready to run again with new values.
    void reset();

    // Parameters count from 1 (?1, ?2, ...).
    Statement &bind(int index, const QString &text);
    Statement &bind(int index, qint64 value);
    Statement &bindDouble(int index, double value);
    Statement &bindUtf8(int index, QByteArrayView utf8);
    Statement &bindBlob(int index, QByteArrayView bytes);
    Statement &bindNull(int index);
    // Null or invalid as NULL; integral types and bool as integers; floating types as reals;
    // QByteArray as a blob; anything else as its text.
    Statement &bind(int index, const QVariant &value);

    // Runs one step: true while a row is available, false once done.
    bool step();

    int columnCount() const;
    QString columnName(int column) const;
    bool isNull(int column) const;
    qint64 int64(int column) const;
    double real(int column) const;
    QString text(int column) const;
    QByteArray bytes(int column) const;
    // The column as its stored type: qint64, double, QString, QByteArray, or invalid for NULL.
    QVariant value(int column) const;

private:
    [[noreturn]] void fail(int code) const;
    void check(int rc) const;

    sqlite3 *db_ = nullptr;
    sqlite3_stmt *statement_ = nullptr;
    std::string context_;
};

} // namespace norvind::sqlite
