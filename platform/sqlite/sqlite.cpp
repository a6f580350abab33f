#include <sqlite/sqlite.h>

#include <sqlite3.h>

#include <utility>

namespace norvind::sqlite {

namespace {

std::string withContext(const std::string &message, const std::string &context)
{
    return context.empty() ? message : context + ": " + message;
}

} // namespace

Error::Error(int code, const std::string &message, const std::string &context)
    : std::runtime_error(withContext(message, context))
    , code_(code)
    , message_(message)
{ }

bool Error::busy() const
{
    const int primary = code_ & 0xFF;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

Connection::Connection(const QString &path, int flags, std::string context)
    : context_(std::move(context))
{
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) {
        // Without a handle SQLite could not even allocate one; its code still names the cause.
        const std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        sqlite3_close_v2(db_);
        db_ = nullptr;
        throw Error(rc, message, context_);
    }
}

Connection::~Connection()
{
    sqlite3_close_v2(db_);
}

Connection::Connection(Connection &&other) noexcept
    : db_(std::exchange(other.db_, nullptr))
    , context_(std::move(other.context_))
{ }

Connection &Connection::operator=(Connection &&other) noexcept
{
    if (this != &other) {
        sqlite3_close_v2(db_);
        db_ = std::exchange(other.db_, nullptr);
        context_ = std::move(other.context_);
    }
    return *this;
}

void Connection::execute(const char *sql) const
{
    sqlite::execute(db_, sql, context_);
}

void Connection::executeQuietly(const char *sql) const noexcept
{
    sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
}

void Connection::setBusyTimeout(int milliseconds) const
{
    sqlite3_busy_timeout(db_, milliseconds);
}

qint64 Connection::changes() const
{
    return sqlite3_changes64(db_);
}

qint64 Connection::lastInsertRowId() const
{
    return sqlite3_last_insert_rowid(db_);
}

void execute(sqlite3 *db, const char *sql, const std::string &context)
{
    char *message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        const std::string text = message ? message : sqlite3_errmsg(db);
        sqlite3_free(message);
        throw Error(sqlite3_errcode(db), text, context);
    }
}

Statement::Statement(sqlite3 *db, QByteArrayView sql, bool persistent, std::string context)
    : db_(db)
    , context_(std::move(context))
{
    const int rc = sqlite3_prepare_v3(
        db, sql.data(), int(sql.size()), persistent ? SQLITE_PREPARE_PERSISTENT : 0, &statement_, nullptr);
    if (rc != SQLITE_OK)
        fail(rc);
}

Statement::Statement(const Connection &connection, QByteArrayView sql, bool persistent)
    : Statement(connection.handle(), sql, persistent, connection.context())
{ }

Statement::~Statement()
{
    sqlite3_finalize(statement_);
}

Statement::Statement(Statement &&other) noexcept
    : db_(other.db_)
    , statement_(std::exchange(other.statement_, nullptr))
    , context_(std::move(other.context_))
{ }

Statement &Statement::operator=(Statement &&other) noexcept
{
    if (this != &other) {
        sqlite3_finalize(statement_);
        db_ = other.db_;
        statement_ = std::exchange(other.statement_, nullptr);
        context_ = std::move(other.context_);
    }
    return *this;
}

void Statement::fail(int code) const
{
    throw Error(code, sqlite3_errmsg(db_), context_);
}

void Statement::check(int rc) const
{
    if (rc != SQLITE_OK)
        fail(rc);
}

void Statement::reset()
{
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
}

Statement &Statement::bind(int index, const QString &text)
{
    return bindUtf8(index, text.toUtf8());
}

Statement &Statement::bind(int index, qint64 value)
{
    check(sqlite3_bind_int64(statement_, index, value));
    return *this;
}

Statement &Statement::bindDouble(int index, double value)
{
    check(sqlite3_bind_double(statement_, index, value));
    return *this;
}

Statement &Statement::bindUtf8(int index, QByteArrayView utf8)
{
    // SQLite binds a null pointer as NULL: empty (and null) text stays text.
    check(sqlite3_bind_text64(statement_, index, utf8.data() ? utf8.data() : "", sqlite3_uint64(utf8.size()),
        SQLITE_TRANSIENT, SQLITE_UTF8));
    return *this;
}

Statement &Statement::bindBlob(int index, QByteArrayView bytes)
{
    // As for text: an empty blob is not NULL.
    check(sqlite3_bind_blob64(
        statement_, index, bytes.data() ? bytes.data() : "", sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT));
    return *this;
}

Statement &Statement::bindNull(int index)
{
    check(sqlite3_bind_null(statement_, index));
    return *this;
}

Statement &Statement::bind(int index, const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return bindNull(index);
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return bind(index, value.toLongLong());
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return bind(index, qint64(value.toULongLong()));
    case QMetaType::Double:
    case QMetaType::Float:
        return bindDouble(index, value.toDouble());
    case QMetaType::QByteArray:
        return bindBlob(index, value.toByteArray());
    default:
        return bind(index, value.toString());
    }
}

bool Statement::step()
{
    const int rc = sqlite3_step(statement_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc != SQLITE_DONE)
        fail(rc);
    return false;
}

int Statement::columnCount() const
{
    return sqlite3_column_count(statement_);
}

QString Statement::columnName(int column) const
{
    return QString::fromUtf8(sqlite3_column_name(statement_, column));
}

bool Statement::isNull(int column) const
{
    return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

qint64 Statement::int64(int column) const
{
    return sqlite3_column_int64(statement_, column);
}

double Statement::real(int column) const
{
    return sqlite3_column_double(statement_, column);
}

QString Statement::text(int column) const
{
    const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(statement_, column));
    return data ? QString::fromUtf8(data, sqlite3_column_bytes(statement_, column)) : QString();
}

QByteArray Statement::bytes(int column) const
{
    const auto *data = static_cast<const char *>(sqlite3_column_blob(statement_, column));
    return QByteArray(data, sqlite3_column_bytes(statement_, column));
}

QVariant Statement::value(int column) const
{
    switch (sqlite3_column_type(statement_, column)) {
    case SQLITE_INTEGER:
        return QVariant::fromValue(int64(column));
    case SQLITE_FLOAT:
        return real(column);
    case SQLITE_TEXT:
        return text(column);
    case SQLITE_BLOB:
        return bytes(column);
    default:
        return {};
    }
}

} // namespace norvind::sqlite
