// Small helpers over the SQLite C API shared by the embedded client and the procedures registered
// into it: parameterised statements that answer rows, and the SQL functions every connection gets.
#pragma once

#include <sqlite/sqlite.h>
#include <supabase/supabase_client.h>

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <stdexcept>

struct sqlite3;

namespace norvind::supabase {

class DatabaseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One prepared statement, run many times with different values (imports, repeated queries).
class PreparedStatement {
public:
    PreparedStatement(sqlite3 *db, const QString &sql); // throws DatabaseError
    ~PreparedStatement();
    PreparedStatement(const PreparedStatement &) = delete;
    PreparedStatement &operator=(const PreparedStatement &) = delete;

    // Binds the values in order (?1, ?2, ...), runs the statement and answers its rows.
    Rows query(const QVariantList &values = {});

private:
    sqlite::Statement statement_;
    QStringList columns_; // read once: a statement runs many times
};

// Holds one read transaction over the statements run while it lives (none when the connection is
// already in one), so that they read one state of the file and start reading without taking the
// file's lock again each. Throws DatabaseError.
class ReadTransaction {
public:
    explicit ReadTransaction(sqlite3 *db);
    ~ReadTransaction();
    ReadTransaction(const ReadTransaction &) = delete;
    ReadTransaction &operator=(const ReadTransaction &) = delete;

private:
    sqlite3 *db_ = nullptr; // null when an outer transaction holds
};

// Runs one statement with its values bound in order (?1, ?2, ...) and answers its rows. A NULL
// column is left out of its row: readers treat a missing key and a null value alike.
// Throws DatabaseError with SQLite's message.
Rows queryRows(sqlite3 *db, const QString &sql, const QVariantList &values = {});

// Runs statements without results (schema, pragmas); throws DatabaseError.
void execute(sqlite3 *db, const QString &sql);

// Installs the SQL functions the embedded databases rely on, on one connection:
//   unicode_lower(text)     lower case over all of Unicode (SQLite's lower() only knows ASCII);
//                           deterministic, so tables may index it.
//   edit_distance(a, b, k)  Levenshtein distance in code points, or k + 1 once it exceeds k.
void registerSqlFunctions(sqlite3 *db);

// Sets up a connection to a database file that nothing writes while it is open (the dictionary):
// its shared lock is taken at the first read and kept, so that later reads neither lock the file
// nor look for a journal again, and pages are read through a memory map rather than one read call
// each. Other readers may still open the file. Throws DatabaseError.
void useAsReadOnlyFile(sqlite3 *db);

// The text unicode_lower() computes, for building bounds in C++.
QString unicodeLower(const QString &text);

// The smallest text greater than every text that begins with prefix, in SQLite's binary (code
// point) order; empty when no such bound exists (prefix empty or all U+10FFFF).
QString prefixUpperBound(const QString &prefix);

} // namespace norvind::supabase
