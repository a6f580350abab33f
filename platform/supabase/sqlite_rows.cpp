// Parameterised statements over the SQLite C API, and the SQL functions of the embedded databases.
#include <supabase/sqlite_rows.h>

#include <text/edit_distance.h>

#include <QByteArray>

#include <sqlite3.h>

#include <algorithm>

namespace norvind::supabase {

namespace {

constexpr const char *kContext = "database error";

[[noreturn]] void fail(sqlite3 *db)
{
    throw DatabaseError(std::string(kContext) + ": " + sqlite3_errmsg(db));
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
    sqlite3_result_int(context, text::editDistance(a, b, limit));
}

} // namespace

PreparedStatement::PreparedStatement(sqlite3 *db, const QString &sql)
try : statement_(db, sql.toUtf8(), false, kContext) {
    const int columns = statement_.columnCount();
    columns_.reserve(columns);
    for (int c = 0; c < columns; ++c)
        columns_ << statement_.columnName(c);
} catch (const sqlite::Error &e) {
    throw DatabaseError(e.what());
}

PreparedStatement::~PreparedStatement() = default;

Rows PreparedStatement::query(const QVariantList &values)
{
    try {
        statement_.reset();
        for (int i = 0; i < values.size(); ++i)
            statement_.bind(i + 1, values.at(i));

        const int columns = int(columns_.size());
        Rows rows;
        while (statement_.step()) {
            Row row;
            for (int c = 0; c < columns; ++c) {
                if (!statement_.isNull(c))
                    row.insert(columns_.at(c), statement_.value(c));
            }
            rows.append(std::move(row));
        }
        statement_.reset();
        return rows;
    } catch (const sqlite::Error &e) {
        statement_.reset();
        throw DatabaseError(e.what());
    }
}

ReadTransaction::ReadTransaction(sqlite3 *db)
{
    if (!sqlite3_get_autocommit(db))
        return;
    if (sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(db);
    db_ = db;
}

ReadTransaction::~ReadTransaction()
{
    // Nothing was written: ending it cannot lose anything, so a failure is of no consequence.
    if (db_)
        sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
}

Rows queryRows(sqlite3 *db, const QString &sql, const QVariantList &values)
{
    return PreparedStatement(db, sql).query(values);
}

void execute(sqlite3 *db, const QString &sql)
{
    try {
        sqlite::execute(db, sql.toUtf8().constData(), kContext);
    } catch (const sqlite::Error &e) {
        throw DatabaseError(e.what());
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

void useAsReadOnlyFile(sqlite3 *db)
{
    // The map covers files up to 4 GiB (SQLite caps it at its own build's limit); a larger file is
    // read past the map as usual.
    execute(db, QStringLiteral("PRAGMA locking_mode = EXCLUSIVE; PRAGMA mmap_size = 4294967296;"));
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

} // namespace norvind::supabase
