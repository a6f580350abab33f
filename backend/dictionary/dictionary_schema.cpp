// Schema of the dictionary database.
#include "dictionary_schema.h"

#include "dictionary_procedures.h"

#include <sqlite/sqlite.h>
#include <supabase/sqlite_rows.h>

#include <QHash>
#include <QVariantList>

#include <algorithm>
#include <tuple>

namespace norvind::backend::dictionary {

namespace {

using supabase::execute;
using supabase::PreparedStatement;
using supabase::queryRows;

const QString kTokenizer = QStringLiteral("tokenize = 'unicode61 remove_diacritics 0'");

// "F_top": (term, position, id) of the first `limit` matches of every word of the full-text index F
// found in more than kRankedTermDocuments rows, in the order the search ranks them (BM25, then id).
// The database is read-only afterwards, so the ranks (which depend on the whole index) stay valid.
QString topTableSql(const QString &fts)
{
    return QStringLiteral(
        "CREATE TABLE %1_top (term TEXT NOT NULL, position INTEGER NOT NULL, id INTEGER NOT "
        "NULL, PRIMARY KEY (term, position)) WITHOUT ROWID;\n")
        .arg(fts);
}

void rankCommonTerms(sqlite3 *db, const QString &fts, int limit)
{
    execute(db,
        QStringLiteral("CREATE VIRTUAL TABLE temp.%1_vocabulary USING fts5vocab(main, %1, row)").arg(fts));
    const supabase::Rows terms
        = queryRows(db, QStringLiteral("SELECT term FROM temp.%1_vocabulary WHERE doc > ?1").arg(fts),
            { kRankedTermDocuments });
    PreparedStatement rank(db,
        QStringLiteral(
            "INSERT INTO %1_top (term, position, id) SELECT ?1, row_number() OVER (ORDER BY rank, "
            "id), id FROM (SELECT rowid AS id, rank FROM %1 WHERE %1 MATCH ?2 ORDER BY rank, rowid "
            "LIMIT ?3)")
            .arg(fts));
    for (const supabase::Row &row : terms) {
        const QString term = row.value(QStringLiteral("term")).toString();
        rank.query({ term, ftsPhrase(term), limit });
    }
    execute(db, QStringLiteral("DROP TABLE temp.%1_vocabulary").arg(fts));
}

// "T_keys" and "T_similar" of one word table from its (id, key) pairs. Every distinct key gets its
// place in the similar search's key order (QString order, as the search ranks), so that the search
// ranks candidates by number and reads the text of the keys it keeps only. The index rows are
// sorted before they are written: a B-tree filled in order is written once, densely.
void buildSimilarIndex(sqlite3 *db, const QString &table, const std::vector<std::pair<qint64, QString>> &keys)
{
    std::vector<QString> distinct;
    distinct.reserve(keys.size());
    for (const auto &[id, key] : keys)
        distinct.push_back(key);
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    QHash<QString, qint64> order;
    order.reserve(qsizetype(distinct.size()));
    struct IndexRow {
        std::int32_t hash;
        int position;
        qint64 order;
        bool operator<(const IndexRow &other) const
        {
            return std::tie(hash, position, order) < std::tie(other.hash, other.position, other.order);
        }
    };
    std::vector<IndexRow> index;
    for (const QString &key : distinct) {
        const qint64 place = order.size() + 1;
        order.insert(key, place);
        // A term holds at most kMaxSimilarKeyLength + kMaxSimilarDistance characters, so a longer key
        // is never equal to one or to its deletions; only keys up to kMaxSimilarKeyLength are found
        // through their own deletions.
        if (key.size() > kMaxSimilarKeyLength + kMaxSimilarDistance)
            continue;
        const KeyHashes hashes = keyHashes(key);
        index.push_back({ hashes.whole, kWholeKeyPosition, place });
        if (key.size() <= kMaxSimilarKeyLength) {
            for (const auto &[hash, position] : hashes.deletions)
                index.push_back({ hash, position, place });
        }
    }
    std::sort(index.begin(), index.end());

    try {
        sqlite::Statement insertKey(db,
            QStringLiteral("INSERT INTO %1_keys (id, pure, key_order) VALUES (?1, ?2, ?3)")
                .arg(table)
                .toUtf8(),
            true);
        for (const auto &[id, key] : keys) {
            insertKey.reset();
            insertKey.bind(1, id).bind(2, key).bind(3, order.value(key));
            insertKey.step();
        }
        sqlite::Statement insertIndex(db,
            QStringLiteral("INSERT INTO %1_similar (hash, position, key_order) VALUES (?1, ?2, ?3)")
                .arg(table)
                .toUtf8(),
            true);
        for (const IndexRow &row : index) {
            insertIndex.reset();
            insertIndex.bind(1, qint64(row.hash)).bind(2, qint64(row.position)).bind(3, row.order);
            insertIndex.step();
        }
    } catch (const sqlite::Error &e) {
        throw supabase::DatabaseError(e.what());
    }
}

} // namespace

const std::vector<TableDefinition> &contentTables()
{
    static const std::vector<TableDefinition> tables {
        { QStringLiteral("korven_telvar"),
            { QStringLiteral("id"), QStringLiteral("word"), QStringLiteral("word1"),
                QStringLiteral("translate"), QStringLiteral("translate1") },
            QStringLiteral("word1") },
        { QStringLiteral("selmir_telvar"),
            { QStringLiteral("id"), QStringLiteral("word"), QStringLiteral("translation"),
                QStringLiteral("example"), QStringLiteral("plural"), QStringLiteral("pronunciation") },
            QStringLiteral("word") },
        { QStringLiteral("custom_words"),
            { QStringLiteral("id"), QStringLiteral("word"), QStringLiteral("translation") },
            QStringLiteral("word") },
        { QStringLiteral("ferhold_alarsh"),
            { QStringLiteral("id"), QStringLiteral("word"), QStringLiteral("translation"),
                QStringLiteral("example"), QStringLiteral("synonym"), QStringLiteral("example2"),
                QStringLiteral("translation2"), QStringLiteral("translation3"),
                QStringLiteral("translation_fr"), QStringLiteral("translation_en"),
                QStringLiteral("translation_fr2"), QStringLiteral("translation_en2"),
                QStringLiteral("translation_fr3"), QStringLiteral("translation_en3"),
                QStringLiteral("antonym"), QStringLiteral("example3"), QStringLiteral("synonym2"),
                QStringLiteral("translation4"), QStringLiteral("example4") },
            QStringLiteral("word") },
        { QStringLiteral("kicanash"),
            { QStringLiteral("id"), QStringLiteral("kic"), QStringLiteral("translation_ru"),
                QStringLiteral("translation_fr"), QStringLiteral("translation_en") },
            QStringLiteral("kic") },
        { QStringLiteral("verses"),
            { QStringLiteral("id"), QStringLiteral("text"), QStringLiteral("reference") },
            QStringLiteral("id") },
    };
    return tables;
}

const TableDefinition *findTable(const QString &name)
{
    for (const TableDefinition &table : contentTables()) {
        if (table.name == name)
            return &table;
    }
    return nullptr;
}

const std::vector<WordTable> &wordTables()
{
    static const std::vector<WordTable> tables {
        { QStringLiteral("korven_telvar"), HeadwordKind::Korven, QStringLiteral("word1"),
            { QStringLiteral("translate"), QStringLiteral("translate1") },
            findTable(QStringLiteral("korven_telvar"))->columns },
        { QStringLiteral("selmir_telvar"), HeadwordKind::Selmir, QStringLiteral("word"),
            { QStringLiteral("translation") }, findTable(QStringLiteral("selmir_telvar"))->columns },
        { QStringLiteral("custom_words"), HeadwordKind::Custom, QStringLiteral("word"),
            { QStringLiteral("translation") }, findTable(QStringLiteral("custom_words"))->columns },
    };
    return tables;
}

void createSchema(sqlite3 *db)
{
    QString sql;
    for (const TableDefinition &table : contentTables()) {
        const bool sorted = table.orderColumn != QLatin1String("id");
        QStringList columns { QStringLiteral("id INTEGER PRIMARY KEY") };
        for (const QString &column : table.columns.mid(1))
            columns << column + QStringLiteral(" TEXT");
        if (sorted)
            columns << kSortKeyColumn + QStringLiteral(" TEXT");
        sql += QStringLiteral("CREATE TABLE %1 (%2);\n").arg(table.name, columns.join(QStringLiteral(", ")));
        if (sorted) {
            // Pages walk the sort key; letter filters walk the order column's lower-cased form.
            sql += QStringLiteral("CREATE INDEX %1_%2 ON %1 (%2);\n").arg(table.name, kSortKeyColumn);
            sql += QStringLiteral("CREATE INDEX %1_%2_lower ON %1 (unicode_lower(%2));\n")
                       .arg(table.name, table.orderColumn);
        }
    }
    for (const WordTable &table : wordTables()) {
        sql += QStringLiteral(
            "CREATE TABLE %1_keys (id INTEGER PRIMARY KEY, pure TEXT NOT NULL, key_order INTEGER NOT "
            "NULL);\n"
            "CREATE INDEX %1_keys_pure ON %1_keys (pure);\n"
            "CREATE INDEX %1_keys_order ON %1_keys (key_order, pure);\n"
            "CREATE TABLE %1_similar (hash INTEGER NOT NULL, position INTEGER NOT NULL, key_order "
            "INTEGER NOT NULL, PRIMARY KEY (hash, position, key_order)) WITHOUT ROWID;\n"
            "CREATE VIRTUAL TABLE %1_fts USING fts5(translation, content = '', %2);\n")
                   .arg(table.table, kTokenizer);
        sql += topTableSql(table.table + QStringLiteral("_fts"));
    }
    sql += QStringLiteral("CREATE VIRTUAL TABLE verses_fts USING fts5(text, content = '', %1);\n")
               .arg(kTokenizer);
    sql += topTableSql(QStringLiteral("verses_fts"));
    execute(db, sql);
}

void buildSearchTables(sqlite3 *db)
{
    for (const TableDefinition &table : contentTables()) {
        if (table.orderColumn == QLatin1String("id"))
            continue;
        PreparedStatement setKey(
            db, QStringLiteral("UPDATE %1 SET %2 = ?1 WHERE id = ?2").arg(table.name, kSortKeyColumn));
        const supabase::Rows rows = queryRows(db,
            QStringLiteral("SELECT id, %1 FROM %2 WHERE %1 IS NOT NULL").arg(table.orderColumn, table.name));
        for (const supabase::Row &row : rows)
            setKey.query(
                { sortKey(row.value(table.orderColumn).toString()), row.value(QStringLiteral("id")) });
    }
    for (const WordTable &table : wordTables()) {
        QStringList read { QStringLiteral("id"), table.headwordColumn };
        read << table.translationColumns;
        const supabase::Rows rows = queryRows(
            db, QStringLiteral("SELECT %1 FROM %2").arg(read.join(QStringLiteral(", ")), table.table));
        PreparedStatement insertText(
            db, QStringLiteral("INSERT INTO %1_fts (rowid, translation) VALUES (?1, ?2)").arg(table.table));
        std::vector<std::pair<qint64, QString>> keys;
        keys.reserve(std::size_t(rows.size()));
        for (const supabase::Row &row : rows) {
            const qint64 id = row.value(QStringLiteral("id")).toLongLong();
            keys.emplace_back(id, searchKey(table.kind, row.value(table.headwordColumn).toString()));
            QStringList texts;
            for (const QString &column : table.translationColumns)
                texts << plainText(row.value(column).toString());
            insertText.query({ id, texts.join(u'\n') });
        }
        buildSimilarIndex(db, table.table, keys);
        execute(db, QStringLiteral("INSERT INTO %1_fts (%1_fts) VALUES ('optimize')").arg(table.table));
        rankCommonTerms(db, table.table + QStringLiteral("_fts"), std::max(kTranslationLimit, kLabelLimit));
    }
    PreparedStatement insertVerse(db, QStringLiteral("INSERT INTO verses_fts (rowid, text) VALUES (?1, ?2)"));
    for (const supabase::Row &row : queryRows(db, QStringLiteral("SELECT id, text FROM verses"))) {
        insertVerse.query(
            { row.value(QStringLiteral("id")), plainText(row.value(QStringLiteral("text")).toString()) });
    }
    execute(db, QStringLiteral("INSERT INTO verses_fts (verses_fts) VALUES ('optimize')"));
    rankCommonTerms(db, QStringLiteral("verses_fts"), kVerseLimit);
    execute(db, QStringLiteral("ANALYZE"));
}

} // namespace norvind::backend::dictionary
