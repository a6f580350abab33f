// The dictionary database functions: word, translation and similar-word searches over the three
// word tables, the verse search and the Russian label look-up. Every value is a bound parameter.
#include "dictionary_procedures.h"

#include "dictionary_schema.h"
#include "search_keys.h"

#include <supabase/sqlite_rows.h>

namespace norvind::backend::dictionary {

namespace {

using supabase::DatabaseError;
using supabase::queryRows;
using supabase::Rows;

QString textArgument(const QVariantMap &arguments, const QString &name)
{
    const auto it = arguments.constFind(name);
    if (it == arguments.constEnd())
        throw DatabaseError("the function takes the argument \"" + name.toStdString() + "\"");
    return it->toString();
}

QString rowColumns(const WordTable &table, const QString &alias)
{
    QStringList columns;
    for (const QString &column : table.rowColumns)
        columns << alias + u'.' + column;
    return columns.join(QStringLiteral(", "));
}

// Headwords whose key begins with the term's key, in key order (so an equal key comes first).
Rows searchWord(sqlite3 *db, const WordTable &table, const QString &term)
{
    const QString key = searchKey(table.kind, term);
    if (key.isEmpty())
        return {};
    const QString high = supabase::prefixUpperBound(key);
    QString sql = QStringLiteral("SELECT %1 FROM %2_keys k JOIN %2 t ON t.id = k.id WHERE k.pure >= ?1")
                      .arg(rowColumns(table, QStringLiteral("t")), table.table);
    QVariantList values { key };
    if (!high.isEmpty()) {
        sql += QStringLiteral(" AND k.pure < ?2");
        values << high;
    }
    sql += QStringLiteral(" ORDER BY k.pure, k.id LIMIT %1").arg(kWordLimit);
    return queryRows(db, sql, values);
}

// Entries whose translation holds the term as a word (or as a phrase of words), best BM25 first.
Rows searchTranslations(
    sqlite3 *db, const WordTable &table, const QString &columns, const QString &term, int limit)
{
    const QString phrase = ftsPhrase(term);
    if (phrase.isEmpty())
        return {};
    const QString sql
        = QStringLiteral("SELECT %1 FROM (SELECT rowid AS id, rank FROM %2_fts WHERE %2_fts MATCH ?1 "
                         "ORDER BY rank LIMIT %3) m JOIN %2 t ON t.id = m.id ORDER BY m.rank, t.id")
              .arg(columns, table.table)
              .arg(limit);
    return queryRows(db, sql, { phrase });
}

// Headwords within edit distance 2 of the term found through the deletion index, closest first.
Rows searchSimilar(sqlite3 *db, const WordTable &table, const QString &term)
{
    const QString key = searchKey(table.kind, term);
    if (key.isEmpty() || key.size() > kMaxSimilarKeyLength + kMaxSimilarDistance)
        return {};
    const std::vector<std::int64_t> hashes = deletionHashes(key);
    if (hashes.empty())
        return {};
    QVariantList values { key };
    QStringList placeholders;
    for (const std::int64_t hash : hashes) {
        values << QVariant::fromValue(qint64(hash));
        placeholders << QStringLiteral("?%1").arg(values.size());
    }
    const QString sql = QStringLiteral("SELECT %1 FROM %2_keys k JOIN %2 t ON t.id = k.id "
                                       "WHERE k.id IN (SELECT id FROM %2_variants WHERE hash IN (%3)) "
                                       "AND edit_distance(k.pure, ?1, %4) <= %4 "
                                       "ORDER BY edit_distance(k.pure, ?1, %4), k.pure, k.id LIMIT %5")
                            .arg(rowColumns(table, QStringLiteral("t")), table.table,
                                placeholders.join(QStringLiteral(", ")))
                            .arg(kMaxSimilarDistance)
                            .arg(kSimilarLimit);
    return queryRows(db, sql, values);
}

Rows searchVerses(sqlite3 *db, const QString &term)
{
    const QString phrase = ftsPhrase(term);
    if (phrase.isEmpty())
        return {};
    const QString sql
        = QStringLiteral("SELECT v.id, v.text, v.reference FROM (SELECT rowid AS id, rank FROM verses_fts "
                         "WHERE verses_fts MATCH ?1 ORDER BY rank LIMIT %1) m "
                         "JOIN verses v ON v.id = m.id ORDER BY m.rank, v.id")
              .arg(kVerseLimit);
    return queryRows(db, sql, { phrase });
}

const WordTable &wordTable(const QString &name)
{
    for (const WordTable &table : wordTables()) {
        if (table.table == name)
            return table;
    }
    throw std::logic_error("not a word table: " + name.toStdString());
}

} // namespace

void registerDictionaryProcedures(supabase::ProcedureRegistry &registry)
{
    const QString term = QStringLiteral("search_term");
    const std::pair<const char *, const char *> sources[]
        = { { "korven", "korven_telvar" }, { "selmir", "selmir_telvar" }, { "custom", "custom_words" } };
    for (const auto &[shortName, tableName] : sources) {
        const WordTable &table = wordTable(QString::fromLatin1(tableName));
        const QString prefix = QStringLiteral("search_%1_").arg(QString::fromLatin1(shortName));
        registry.add(
            prefix + QStringLiteral("word"), [&table, term](sqlite3 *db, const QVariantMap &arguments) {
                return searchWord(db, table, textArgument(arguments, term));
            });
        registry.add(prefix + QStringLiteral("translations"),
            [&table, term](sqlite3 *db, const QVariantMap &arguments) {
                return searchTranslations(db, table, rowColumns(table, QStringLiteral("t")),
                    textArgument(arguments, term), kTranslationLimit);
            });
        registry.add(
            prefix + QStringLiteral("similar"), [&table, term](sqlite3 *db, const QVariantMap &arguments) {
                return searchSimilar(db, table, textArgument(arguments, term));
            });
    }
    registry.add(QStringLiteral("search_quran"), [term](sqlite3 *db, const QVariantMap &arguments) {
        return searchVerses(db, textArgument(arguments, term));
    });
    // The scanner's labels are Russian: they are looked up in the Selmir translations.
    registry.add(QStringLiteral("search_by_russian_label"), [](sqlite3 *db, const QVariantMap &arguments) {
        return searchTranslations(db, wordTable(QStringLiteral("selmir_telvar")),
            QStringLiteral("t.id, t.word, t.translation"), textArgument(arguments, QStringLiteral("label")),
            kLabelLimit);
    });
}

} // namespace norvind::backend::dictionary
