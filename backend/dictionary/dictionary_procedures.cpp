// The dictionary database functions: word, translation and similar-word searches over the three
// word tables, the verse search and the Russian label look-up. Every value is a bound parameter.
#include "dictionary_procedures.h"

#include "dictionary_schema.h"
#include "search_keys.h"

#include <sqlite/sqlite.h>
#include <supabase/sqlite_rows.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <tuple>

namespace norvind::backend::dictionary {

namespace {

using supabase::DatabaseError;
using supabase::PreparedStatement;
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

// A key the similar-word index offers, ranked: edit distance, then a key as long as the term (a
// changed letter is the likelier typo than a missing or extra one), then key order.
struct SimilarKey {
    int distance;
    int lengthDifference;
    qint64 order;
    bool operator<(const SimilarKey &other) const
    {
        return std::tie(distance, lengthDifference, order)
            < std::tie(other.distance, other.lengthDifference, other.order);
    }
};

// The term's similar keys from "T_similar", each with the rank its index rows show: an equal whole
// key is distance 0; a key with the term as a deletion, or equal to one of the term's deletions, is
// one character longer or shorter at distance 1; a shared deletion is distance 1 at the same
// position (a substitution), else 2 (only sought from similarDistance() 2 on). A hash collision can
// only add a key or lower its rank, never hide one, so the ranks are lower bounds that the caller
// checks on the key's text.
std::vector<SimilarKey> similarKeyCandidates(sqlite3 *db, const QString &table, const QString &key)
{
    const KeyHashes hashes = keyHashes(key);
    const int distance = similarDistance(key);
    const QString select
        = QStringLiteral("SELECT position, key_order FROM %1_similar WHERE hash = ?1").arg(table);
    sqlite::Statement lookup(db, select.toUtf8());
    // Within distance 1 a shared deletion counts only at the same position, so only the rows of
    // that position and of whole keys are read: a short deletion (one or two letters) is shared by
    // a large part of all keys, at every position.
    std::optional<sqlite::Statement> samePosition;
    if (distance < 2)
        samePosition.emplace(db, (select + QStringLiteral(" AND position IN (?2, ?3)")).toUtf8());
    std::vector<SimilarKey> found;
    auto read = [&](sqlite::Statement &statement, auto &&rank) {
        while (statement.step()) {
            if (const std::optional<SimilarKey> candidate = rank(int(statement.int64(0)), statement.int64(1)))
                found.push_back(*candidate);
        }
    };
    lookup.bind(1, qint64(hashes.whole));
    read(lookup, [](int position, qint64 order) -> std::optional<SimilarKey> {
        if (position == kWholeKeyPosition)
            return SimilarKey { 0, 0, order };
        return SimilarKey { 1, 1, order };
    });
    for (const std::pair<std::int32_t, int> &deletion : hashes.deletions) {
        const int deleted = deletion.second;
        sqlite::Statement &statement = samePosition ? *samePosition : lookup;
        statement.reset();
        statement.bind(1, qint64(deletion.first));
        if (samePosition) {
            statement.bind(2, qint64(kWholeKeyPosition));
            statement.bind(3, qint64(deleted));
        }
        read(statement, [deleted](int position, qint64 order) -> std::optional<SimilarKey> {
            if (position == kWholeKeyPosition)
                return SimilarKey { 1, 1, order };
            if (position == deleted)
                return SimilarKey { 1, 0, order };
            return SimilarKey { 2, 0, order };
        });
    }
    // The best rank of each key.
    std::sort(found.begin(), found.end(),
        [](const SimilarKey &a, const SimilarKey &b) { return std::tie(a.order, a) < std::tie(b.order, b); });
    found.erase(std::unique(found.begin(), found.end(),
                    [](const SimilarKey &a, const SimilarKey &b) { return a.order == b.order; }),
        found.end());
    std::sort(found.begin(), found.end());
    return found;
}

// Headwords within a small edit distance of the term, found through the similar-word index, best
// key first; the cap keeps distinct headwords first.
Rows searchSimilar(sqlite3 *db, const WordTable &table, const QString &term)
{
    const QString key = searchKey(table.kind, term);
    if (key.isEmpty() || key.size() > kMaxSimilarKeyLength + kMaxSimilarDistance)
        return {};
    const std::u32string target = key.toStdU32String();
    const int distance = similarDistance(key);
    std::vector<SimilarKey> candidates = similarKeyCandidates(db, table.table, key);
    // A heap with the best candidate on top.
    const auto worse = [](const SimilarKey &a, const SimilarKey &b) { return b < a; };
    std::make_heap(candidates.begin(), candidates.end(), worse);

    // The best kSimilarLimit keys, each checked on its text as it comes: a key whose rank was too
    // low (a hash collision) goes back with its true rank, or out. The text is the first of the
    // key's rows in the order of the index on (key_order, pure), read from that index alone.
    sqlite::Statement firstText(db,
        QStringLiteral("SELECT pure FROM %1_keys WHERE key_order = ?1 ORDER BY pure, id LIMIT 1")
            .arg(table.table)
            .toUtf8());
    std::vector<qint64> keys; // kept, best first
    while (!candidates.empty() && keys.size() < std::size_t(kSimilarLimit)) {
        std::pop_heap(candidates.begin(), candidates.end(), worse);
        const SimilarKey candidate = candidates.back();
        candidates.pop_back();
        firstText.reset();
        firstText.bind(1, candidate.order);
        if (!firstText.step())
            continue;
        const std::u32string pure = firstText.text(0).toStdU32String();
        const int d = similarWordDistance(pure, target, distance);
        if (d < 0)
            continue;
        const int lengthDifference = std::abs(int(pure.size()) - int(target.size()));
        if (d != candidate.distance || lengthDifference != candidate.lengthDifference) {
            candidates.push_back({ d, lengthDifference, candidate.order });
            std::push_heap(candidates.begin(), candidates.end(), worse);
            continue;
        }
        keys.push_back(candidate.order);
    }
    if (keys.empty())
        return {};

    // The cap keeps distinct headwords first: the first entry of every kept key, then second
    // entries, and so on, so that a key shared by many entries does not crowd out the others. As
    // every other kept key gives at least one entry, one key gives at most limit - (keys - 1), and
    // only that many of its entries (by id, in the same index order) are read.
    const auto perKey = qsizetype(kSimilarLimit) - (qsizetype(keys.size()) - 1);
    PreparedStatement entries(db,
        QStringLiteral("SELECT %1 FROM %2_keys k JOIN %2 t ON t.id = k.id WHERE k.key_order = ?1 ORDER BY "
                       "k.pure, k.id LIMIT ?2")
            .arg(rowColumns(table, QStringLiteral("t")), table.table));
    std::vector<Rows> rowsByKey;
    rowsByKey.reserve(keys.size());
    for (const qint64 order : keys)
        rowsByKey.push_back(entries.query({ order, qint64(perKey) }));
    std::vector<std::pair<std::size_t, qsizetype>> kept; // (key rank, entry)
    for (qsizetype occurrence = 0; occurrence < perKey && kept.size() < std::size_t(kSimilarLimit);
         ++occurrence) {
        for (std::size_t k = 0; k < rowsByKey.size() && kept.size() < std::size_t(kSimilarLimit); ++k) {
            if (occurrence < rowsByKey[k].size())
                kept.emplace_back(k, occurrence);
        }
    }
    std::sort(kept.begin(), kept.end());
    Rows ordered;
    ordered.reserve(qsizetype(kept.size()));
    for (const auto &[key, entry] : kept)
        ordered << rowsByKey[key].at(entry);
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
                try {
                    // Its many small reads share one transaction.
                    const supabase::ReadTransaction reading(db);
                    return searchSimilar(db, table, textArgument(arguments, term));
                } catch (const sqlite::Error &e) {
                    throw DatabaseError(e.what());
                }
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
