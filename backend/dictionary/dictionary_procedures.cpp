// The dictionary database functions: word, translation and similar-word searches over the three
// word tables, the verse search and the Russian label look-up. Every value is a bound parameter.
#include "dictionary_procedures.h"

#include "dictionary_schema.h"
#include "search_keys.h"

#include <supabase/sqlite_rows.h>
#include <text/edit_distance.h>

#include <QHash>
#include <QSet>

#include <tuple>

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

// Headwords within a small edit distance of the term found through the deletion index, closest first.
Rows searchSimilar(sqlite3 *db, const WordTable &table, const QString &term)
{
    const QString key = searchKey(table.kind, term);
    if (key.isEmpty() || key.size() > kMaxSimilarKeyLength + kMaxSimilarDistance)
        return {};
    const KeyHashes hashes = keyHashes(key);
    const int distance = similarDistance(key);
    QVariantList values { key, QVariant::fromValue(qint64(hashes.whole)) };
    // Candidates, each lookup served in key order by an index: equal key or the key less one
    // character (T_keys), the key plus one character, and a shared deletion (T_variants; within
    // distance 1 at the same position, a substitution). Within distance 1 every candidate is a
    // match, so the first kSimilarLimit keys of each lookup hold the overall first ones and
    // dense neighbourhoods of short keys cost no more than sparse ones.
    const QString limit
        = distance == 1 ? QStringLiteral(" ORDER BY pure, id LIMIT %1").arg(kSimilarLimit) : QString();
    QStringList lookups;
    auto lookup = [&](const QString &source, const QString &condition) {
        lookups << QStringLiteral("SELECT * FROM (SELECT id, pure FROM %1_%2 WHERE %3%4)")
                       .arg(table.table, source, condition, limit);
    };
    lookup(QStringLiteral("keys"), QStringLiteral("hash = ?2"));
    lookup(QStringLiteral("variants"), QStringLiteral("hash = ?2"));
    for (const auto &[hash, position] : hashes.deletions) {
        values << QVariant::fromValue(qint64(hash));
        const QString placeholder = QStringLiteral("?%1").arg(values.size());
        lookup(QStringLiteral("keys"), QStringLiteral("hash = %1").arg(placeholder));
        lookup(QStringLiteral("variants"),
            distance == 1 ? QStringLiteral("hash = %1 AND position = %2").arg(placeholder).arg(position)
                          : QStringLiteral("hash = %1").arg(placeholder));
    }
    const QString candidates = lookups.join(QStringLiteral(" UNION ALL "));
    // Candidates are ranked here on their keys; only the rows kept are read from the table.
    struct Candidate {
        int distance;
        QString pure;
        qint64 id;
        bool operator<(const Candidate &other) const
        {
            return std::tie(distance, pure, id) < std::tie(other.distance, other.pure, other.id);
        }
    };
    const std::u32string target = key.toStdU32String();
    std::vector<Candidate> ranked;
    QSet<qint64> seen;
    for (const supabase::Row &row : queryRows(db, candidates, values)) {
        const qint64 id = row.value(QStringLiteral("id")).toLongLong();
        if (seen.contains(id))
            continue; // found by more than one lookup
        seen.insert(id);
        const QString pure = row.value(QStringLiteral("pure")).toString();
        const int d = text::editDistance(pure.toStdU32String(), target, distance);
        if (d <= distance)
            ranked.push_back({ d, pure, id });
    }
    std::sort(ranked.begin(), ranked.end());
    if (ranked.size() > std::size_t(kSimilarLimit))
        ranked.resize(kSimilarLimit);
    if (ranked.empty())
        return {};

    QVariantList ids;
    QStringList idPlaceholders;
    for (const Candidate &candidate : ranked) {
        ids << candidate.id;
        idPlaceholders << QStringLiteral("?%1").arg(ids.size());
    }
    const Rows rows = queryRows(db,
        QStringLiteral("SELECT %1 FROM %2 t WHERE t.id IN (%3)")
            .arg(rowColumns(table, QStringLiteral("t")), table.table,
                idPlaceholders.join(QStringLiteral(", "))),
        ids);
    QHash<qint64, supabase::Row> byId;
    for (const supabase::Row &row : rows)
        byId.insert(row.value(QStringLiteral("id")).toLongLong(), row);
    Rows ordered;
    for (const Candidate &candidate : ranked)
        ordered << byId.value(candidate.id);
    return ordered;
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
