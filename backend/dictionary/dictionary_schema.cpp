// Schema of the dictionary database.
#include "dictionary_schema.h"

#include <supabase/sqlite_rows.h>

#include <QVariantList>

namespace norvind::backend::dictionary {

namespace {

using supabase::execute;
using supabase::PreparedStatement;
using supabase::queryRows;

const QString kTokenizer = QStringLiteral("tokenize = 'unicode61 remove_diacritics 0'");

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
            "CREATE TABLE %1_keys (id INTEGER PRIMARY KEY, pure TEXT NOT NULL, hash INTEGER NOT NULL);\n"
            "CREATE INDEX %1_keys_pure ON %1_keys (pure);\n"
            "CREATE INDEX %1_keys_hash ON %1_keys (hash, pure);\n"
            "CREATE TABLE %1_variants (hash INTEGER NOT NULL, position INTEGER NOT NULL, "
            "pure TEXT NOT NULL, id INTEGER NOT NULL, PRIMARY KEY (hash, position, pure, id)) WITHOUT "
            "ROWID;\n"
            "CREATE VIRTUAL TABLE %1_fts USING fts5(translation, content = '', %2);\n")
                   .arg(table.table, kTokenizer);
    }
    sql += QStringLiteral("CREATE VIRTUAL TABLE verses_fts USING fts5(text, content = '', %1);\n")
               .arg(kTokenizer);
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
        PreparedStatement insertKey(
            db, QStringLiteral("INSERT INTO %1_keys (id, pure, hash) VALUES (?1, ?2, ?3)").arg(table.table));
        PreparedStatement insertVariant(db,
            QStringLiteral(
                "INSERT OR IGNORE INTO %1_variants (hash, position, pure, id) VALUES (?1, ?2, ?3, ?4)")
                .arg(table.table));
        PreparedStatement insertText(
            db, QStringLiteral("INSERT INTO %1_fts (rowid, translation) VALUES (?1, ?2)").arg(table.table));
        for (const supabase::Row &row : rows) {
            const QVariant id = row.value(QStringLiteral("id"));
            const QString key = searchKey(table.kind, row.value(table.headwordColumn).toString());
            const KeyHashes hashes = keyHashes(key);
            insertKey.query({ id, key, QVariant::fromValue(qint64(hashes.whole)) });
            if (key.size() <= kMaxSimilarKeyLength) {
                for (const auto &[hash, position] : hashes.deletions)
                    insertVariant.query({ QVariant::fromValue(qint64(hash)), position, key, id });
            }
            QStringList texts;
            for (const QString &column : table.translationColumns)
                texts << plainText(row.value(column).toString());
            insertText.query({ id, texts.join(u'\n') });
        }
        execute(db, QStringLiteral("INSERT INTO %1_fts (%1_fts) VALUES ('optimize')").arg(table.table));
    }
    PreparedStatement insertVerse(db, QStringLiteral("INSERT INTO verses_fts (rowid, text) VALUES (?1, ?2)"));
    for (const supabase::Row &row : queryRows(db, QStringLiteral("SELECT id, text FROM verses"))) {
        insertVerse.query(
            { row.value(QStringLiteral("id")), plainText(row.value(QStringLiteral("text")).toString()) });
    }
    execute(db, QStringLiteral("INSERT INTO verses_fts (verses_fts) VALUES ('optimize'); ANALYZE;"));
}

} // namespace norvind::backend::dictionary
