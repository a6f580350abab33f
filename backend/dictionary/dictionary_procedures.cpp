// The dictionary database functions: word, translation and similar-word searches over the three
// word tables, the verse search and the Russian label look-up. Every value is a bound parameter.
#include "dictionary_procedures.h"

#include "dictionary_schema.h"
#include "search_keys.h"

#include <supabase/sqlite_rows.h>
#include <text/edit_distance.h>

#include <QHash>
#include <QSet>

#include <cstdlib>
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
    // Cleaned once here, so that every bound and match of the procedure sees the same text.
    return supabase::cleanedQueryText(it->toString());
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

// The word a term is when it is one word whose letters the full-text index folds to lower case
// exactly as QString does (Latin, digits, Russian Cyrillic); empty otherwise.
QString singleWord(const QString &term)
{
    const QString text = plainText(term);
    QString word;
    qsizetype words = 0;
    bool inWord = false;
    for (const QChar c : text) {
        const bool letter = c.isLetterOrNumber();
        if (letter && !inWord)
            ++words;
        inWord = letter;
        if (!letter)
            continue;
        const char16_t u = c.unicode();
        const bool plain = (u < 0x80 && c.isLetterOrNumber()) || (u >= 0x0400 && u <= 0x045F);
        if (!plain)
            return {};
        word += c.toLower();
    }
    return words == 1 ? word : QString();
}

// The best `limit` matches of the term in the full-text index `fts` (BM25, then id) as a subquery of
// (id, rank) ordered by rank. A common word reads the matches the build ranked (fts_top); any other
// term is ranked here, which stays cheap because it has few matches (or is a rarer phrase).
std::pair<QString, QVariantList> bestMatches(sqlite3 *db, const QString &fts, const QString &term, int limit)
{
    const QString phrase = ftsPhrase(term);
    if (phrase.isEmpty())
        return {};
    if (const QString word = singleWord(term); !word.isEmpty()) {
        const QString ranked
            = QStringLiteral("SELECT id, position AS rank FROM %1_top WHERE term = ?1 AND position <= %2")
                  .arg(fts)
                  .arg(limit);
        if (!queryRows(db, QStringLiteral("SELECT 1 FROM %1_top WHERE term = ?1 LIMIT 1").arg(fts), { word })
                 .isEmpty())
            return { ranked, { word } };
    }
    return { QStringLiteral("SELECT rowid AS id, rank FROM %1 WHERE %1 MATCH ?1 ORDER BY rank LIMIT %2")
                 .arg(fts)
                 .arg(limit),
        { phrase } };
}

// Entries whose translation holds the term as a word (or as a phrase of words), best BM25 first.
Rows searchTranslations(
    sqlite3 *db, const WordTable &table, const QString &columns, const QString &term, int limit)
{
    const auto [matches, values] = bestMatches(db, table.table + QStringLiteral("_fts"), term, limit);
    if (matches.isEmpty())
        return {};
    return queryRows(db,
        QStringLiteral("SELECT %1 FROM (%2) m JOIN %3 t ON t.id = m.id ORDER BY m.rank, t.id")
            .arg(columns, matches, table.table),
        values);
}

// Headwords within a small edit distance of the term found through the deletion index, best first.
Rows searchSimilar(sqlite3 *db, const WordTable &table, const QString &term)
{
    const QString key = searchKey(table.kind, term);
    if (key.isEmpty() || key.size() > kMaxSimilarKeyLength + kMaxSimilarDistance)
        return {};
    const KeyHashes hashes = keyHashes(key);
    const int distance = similarDistance(key);
    QVariantList values { QVariant::fromValue(qint64(hashes.whole)) };
    // Candidate keys, each lookup served by an index: equal key or the key less one character
    // (T_keys), the key plus one character, and a shared deletion (T_variants; within distance 1 at
    // the same position, a substitution). Every candidate key is ranked before anything is cut, so
    // dense neighbourhoods of short keys lose their worst words, not the ones late in key order.
    QStringList lookups;
    auto lookup = [&](const QString &source, const QString &condition) {
        lookups
            << QStringLiteral("SELECT DISTINCT pure FROM %1_%2 WHERE %3").arg(table.table, source, condition);
    };
    lookup(QStringLiteral("keys"), QStringLiteral("hash = ?1"));
    lookup(QStringLiteral("variants"), QStringLiteral("hash = ?1"));
    for (const auto &[hash, position] : hashes.deletions) {
        values << QVariant::fromValue(qint64(hash));
        const QString placeholder = QStringLiteral("?%1").arg(values.size());
        lookup(QStringLiteral("keys"), QStringLiteral("hash = %1").arg(placeholder));
        lookup(QStringLiteral("variants"),
            distance == 1 ? QStringLiteral("hash = %1 AND position = %2").arg(placeholder).arg(position)
                          : QStringLiteral("hash = %1").arg(placeholder));
    }
    // Ranked on the keys: edit distance, then a key as long as the term (a changed letter is the
    // likelier typo than a missing or extra one), then key order.
    struct Candidate {
        int distance;
        qsizetype lengthDifference;
        QString pure;
        bool operator<(const Candidate &other) const
        {
            return std::tie(distance, lengthDifference, pure)
                < std::tie(other.distance, other.lengthDifference, other.pure);
        }
    };
    const std::u32string target = key.toStdU32String();
    std::vector<Candidate> ranked;
    QSet<QString> seen;
    for (const supabase::Row &row : queryRows(db, lookups.join(QStringLiteral(" UNION ALL ")), values)) {
        const QString pure = row.value(QStringLiteral("pure")).toString();
        if (seen.contains(pure))
            continue;
        seen.insert(pure);
        const std::u32string points = pure.toStdU32String();
        const int d = text::editDistance(points, target, distance);
        if (d <= distance)
            ranked.push_back({ d, qsizetype(points.size()) - qsizetype(target.size()), pure });
    }
    for (Candidate &candidate : ranked)
        candidate.lengthDifference = std::abs(candidate.lengthDifference);
    std::sort(ranked.begin(), ranked.end());
    if (ranked.size() > std::size_t(kSimilarLimit))
        ranked.resize(kSimilarLimit);
    if (ranked.empty())
        return {};

    // The cap keeps distinct headwords first: the first entry of every kept key, then second
    // entries, and so on, so that a key shared by many entries does not crowd out the others. As
    // every other kept key gives at least one entry, one key gives at most limit - (keys - 1).
    const qsizetype perKey = kSimilarLimit - (qsizetype(ranked.size()) - 1);
    QVariantList keys;
    QStringList entries;
    for (const Candidate &candidate : ranked) {
        keys << candidate.pure;
        entries << QStringLiteral(
            "SELECT * FROM (SELECT %1 AS rank, id FROM %2_keys WHERE pure = ?%3 ORDER BY id LIMIT %4)")
                       .arg(keys.size() - 1)
                       .arg(table.table)
                       .arg(keys.size())
                       .arg(perKey);
    }
    std::vector<std::vector<qint64>> idsByKey(ranked.size());
    for (const supabase::Row &row : queryRows(db, entries.join(QStringLiteral(" UNION ALL ")), keys))
        idsByKey[row.value(QStringLiteral("rank")).toULongLong()].push_back(
            row.value(QStringLiteral("id")).toLongLong());
    std::vector<std::pair<std::size_t, qint64>> kept; // (key rank, id)
    for (qsizetype occurrence = 0; occurrence < perKey && kept.size() < std::size_t(kSimilarLimit);
         ++occurrence) {
        for (std::size_t k = 0; k < idsByKey.size() && kept.size() < std::size_t(kSimilarLimit); ++k) {
            if (std::size_t(occurrence) < idsByKey[k].size())
                kept.emplace_back(k, idsByKey[k][std::size_t(occurrence)]);
        }
    }
    std::sort(kept.begin(), kept.end());

    QVariantList ids;
    QStringList idPlaceholders;
    for (const auto &[rank, id] : kept) {
        ids << id;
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
    for (const auto &[rank, id] : kept)
        ordered << byId.value(id);
    return ordered;
}

Rows searchVerses(sqlite3 *db, const QString &term)
{
    const auto [matches, values] = bestMatches(db, QStringLiteral("verses_fts"), term, kVerseLimit);
    if (matches.isEmpty())
        return {};
    return queryRows(db,
        QStringLiteral("SELECT v.id, v.text, v.reference FROM (%1) m JOIN verses v ON v.id = m.id "
                       "ORDER BY m.rank, v.id")
            .arg(matches),
        values);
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
