// Parameterised statements over the SQLite C API, and the SQL functions of the embedded databases.
#include <supabase/sqlite_rows.h>

#include <QByteArray>

#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace norvind::supabase {

namespace {

[[noreturn]] void fail(sqlite3 *db)
{
    throw DatabaseError(std::string("database error: ") + sqlite3_errmsg(db));
}

void bindValue(sqlite3 *db, sqlite3_stmt *statement, int index, const QVariant &value)
{
    int rc = SQLITE_OK;
    if (!value.isValid() || value.isNull()) {
        rc = sqlite3_bind_null(statement, index);
    } else {
        switch (value.typeId()) {
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
            rc = sqlite3_bind_int64(statement, index, value.toLongLong());
            break;
        case QMetaType::ULong:
        case QMetaType::ULongLong:
            rc = sqlite3_bind_int64(statement, index, qint64(value.toULongLong()));
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            rc = sqlite3_bind_double(statement, index, value.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray bytes = value.toByteArray();
            rc = sqlite3_bind_blob64(
                statement, index, bytes.constData(), sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT);
            break;
        }
        default: {
            const QByteArray text = value.toString().toUtf8();
            rc = sqlite3_bind_text64(statement, index, text.constData(), sqlite3_uint64(text.size()),
                SQLITE_TRANSIENT, SQLITE_UTF8);
            break;
        }
        }
    }
    if (rc != SQLITE_OK)
        fail(db);
}

QVariant columnValue(sqlite3_stmt *statement, int column)
{
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
        return QVariant::fromValue(qint64(sqlite3_column_int64(statement, column)));
    case SQLITE_FLOAT:
        return sqlite3_column_double(statement, column);
    case SQLITE_TEXT: {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
        return QString::fromUtf8(text, sqlite3_column_bytes(statement, column));
    }
    case SQLITE_BLOB: {
        const auto *blob = static_cast<const char *>(sqlite3_column_blob(statement, column));
        return QByteArray(blob, sqlite3_column_bytes(statement, column));
    }
    default:
        return {};
    }
}

// Decodes SQLite's UTF-8 into code points without a detour through QString (this runs once per
// candidate row); a malformed byte counts as one code point.
void codePoints(sqlite3_value *value, std::u32string &out)
{
    out.clear();
    const auto *text = sqlite3_value_text(value);
    if (!text)
        return;
    const int bytes = sqlite3_value_bytes(value);
    for (int i = 0; i < bytes;) {
        const unsigned char lead = text[i];
        int length = lead < 0x80  ? 1
            : (lead >> 5) == 0x6  ? 2
            : (lead >> 4) == 0xE  ? 3
            : (lead >> 3) == 0x1E ? 4
                                  : 1;
        if (i + length > bytes)
            length = 1;
        char32_t point = length == 1 ? lead : lead & (0x7F >> length);
        for (int k = 1; k < length; ++k)
            point = (point << 6) | (text[i + k] & 0x3F);
        out.push_back(point);
        i += length;
    }
}

void sqlUnicodeLower(sqlite3_context *context, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
    const int bytes = sqlite3_value_bytes(argv[0]);
    if (!text) {
        sqlite3_result_error_nomem(context);
        return;
    }
    // Most keys are ASCII or short; only non-ASCII text goes through QString.
    const bool ascii
        = std::all_of(text, text + bytes, [](char c) { return (static_cast<unsigned char>(c) & 0x80) == 0; });
    QByteArray lowered;
    if (ascii) {
        lowered = QByteArray(text, bytes).toLower();
    } else {
        lowered = QString::fromUtf8(text, bytes).toLower().toUtf8();
    }
    sqlite3_result_text64(
        context, lowered.constData(), sqlite3_uint64(lowered.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
}

void sqlEditDistance(sqlite3_context *context, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const int limit = std::max(0, sqlite3_value_int(argv[2]));
    thread_local std::u32string a;
    thread_local std::u32string b;
    codePoints(argv[0], a);
    codePoints(argv[1], b);
    sqlite3_result_int(context, editDistance(a, b, limit));
}

} // namespace

PreparedStatement::PreparedStatement(sqlite3 *db, const QString &sql)
    : db_(db)
{
    const QByteArray utf8 = sql.toUtf8();
    if (sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &statement_, nullptr) != SQLITE_OK)
        fail(db);
}

PreparedStatement::~PreparedStatement()
{
    sqlite3_finalize(statement_);
}

Rows PreparedStatement::query(const QVariantList &values)
{
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
    for (int i = 0; i < values.size(); ++i)
        bindValue(db_, statement_, i + 1, values.at(i));

    const int columns = sqlite3_column_count(statement_);
    QStringList names;
    names.reserve(columns);
    for (int c = 0; c < columns; ++c)
        names << QString::fromUtf8(sqlite3_column_name(statement_, c));

    Rows rows;
    for (;;) {
        const int rc = sqlite3_step(statement_);
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW) {
            sqlite3_reset(statement_);
            fail(db_);
        }
        Row row;
        for (int c = 0; c < columns; ++c) {
            if (sqlite3_column_type(statement_, c) != SQLITE_NULL)
                row.insert(names.at(c), columnValue(statement_, c));
        }
        rows.append(std::move(row));
    }
    sqlite3_reset(statement_);
    return rows;
}

Rows queryRows(sqlite3 *db, const QString &sql, const QVariantList &values)
{
    return PreparedStatement(db, sql).query(values);
}

void execute(sqlite3 *db, const QString &sql)
{
    char *message = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &message) != SQLITE_OK) {
        const std::string text = message ? message : sqlite3_errmsg(db);
        sqlite3_free(message);
        throw DatabaseError("database error: " + text);
    }
}

void registerSqlFunctions(sqlite3 *db)
{
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    if (sqlite3_create_function_v2(
            db, "unicode_lower", 1, flags, nullptr, sqlUnicodeLower, nullptr, nullptr, nullptr)
            != SQLITE_OK
        || sqlite3_create_function_v2(
               db, "edit_distance", 3, flags, nullptr, sqlEditDistance, nullptr, nullptr, nullptr)
            != SQLITE_OK)
        fail(db);
}

QString unicodeLower(const QString &text)
{
    return text.toLower();
}

QString prefixUpperBound(const QString &prefix)
{
    std::u32string points = prefix.toStdU32String();
    while (!points.empty() && points.back() >= 0x10FFFF)
        points.pop_back();
    if (points.empty())
        return {};
    char32_t &last = points.back();
    last = (last == 0xD7FF) ? 0xE000 : last + 1; // skip the surrogate range, which UTF-8 cannot hold
    return QString::fromStdU32String(points);
}

int editDistance(const std::u32string &a, const std::u32string &b, int limit)
{
    const int n = int(a.size());
    const int m = int(b.size());
    if (std::abs(n - m) > limit)
        return limit + 1;
    thread_local std::vector<int> previous;
    thread_local std::vector<int> current;
    previous.resize(m + 1);
    current.resize(m + 1);
    for (int j = 0; j <= m; ++j)
        previous[j] = j;
    for (int i = 1; i <= n; ++i) {
        current[0] = i;
        int rowMinimum = current[0];
        for (int j = 1; j <= m; ++j) {
            const int substitution = previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
            current[j] = std::min({ previous[j] + 1, current[j - 1] + 1, substitution });
            rowMinimum = std::min(rowMinimum, current[j]);
        }
        if (rowMinimum > limit)
            return limit + 1;
        std::swap(previous, current);
    }
    return std::min(previous[m], limit + 1);
}

} // namespace norvind::supabase
