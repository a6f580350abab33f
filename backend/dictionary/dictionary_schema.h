// The tables of the dictionary database and the search tables derived from them.
#pragma once

#include "search_keys.h"

#include <QString>
#include <QStringList>

#include <vector>

struct sqlite3;

namespace norvind::backend::dictionary {

struct TableDefinition {
    QString name;
    QStringList columns; // "id" first; every other column is text
    QString orderColumn; // the column pages are ordered and filtered by letter on
};

// The column, derived from the order column by sortKey() when the database is built, that ordered
// reads sort by ("id"-ordered tables have none).
inline const QString kSortKeyColumn = QStringLiteral("sort_key");

// The content tables: "korven_telvar", "selmir_telvar", "custom_words", "ferhold_alarsh",
// "kicanash" and "verses".
const std::vector<TableDefinition> &contentTables();
const TableDefinition *findTable(const QString &name);

// A word table searched by the word, translation and similar functions.
struct WordTable {
    QString table;
    HeadwordKind kind;
    QString headwordColumn; // the column the pure form is made from
    QStringList translationColumns; // indexed for the translation search
    QStringList rowColumns; // the columns every search answers
};
const std::vector<WordTable> &wordTables();

// Creates every table and index on an empty database. The connection needs the SQL functions of
// supabase::registerSqlFunctions (the letter indexes use unicode_lower).
void createSchema(sqlite3 *db);

// A word found in more translations (or verses) than this has its best matches ranked once by the
// build (see buildSearchTables), so that a search for it ranks nothing.
inline constexpr int kRankedTermDocuments = 200;

// The position the similar-word index ("T_similar") gives a row of a whole key; its other rows are
// deletions, at the position of the deleted character.
inline constexpr int kWholeKeyPosition = -1;

// Fills the sort keys and the search tables (pure keys, the similar-word index, full-text indexes
// and the best matches of common words) from the content tables; run once after the content is
// imported.
void buildSearchTables(sqlite3 *db);

} // namespace norvind::backend::dictionary
