// The alphabetical order of the ordered reads: a table built by the data build from rows that mix
// case, carets, tags, digits and the palochka, read page by page through the embedded client in the
// order of its sort key, with and without a letter filter.
#include <dictionary/dictionary_schema.h>
#include <dictionary/tsv_import.h>

#include <supabase/embedded_client.h>
#include <supabase/procedure_registry.h>
#include <supabase/sqlite_rows.h>

#include "wait_task.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace norvind;
using supabase::testing::waitTask;

class DictionaryOrderTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void pagesFollowTheAlphabet_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("letter"); // empty: no letter filter
        QTest::addColumn<QStringList>("expected"); // the rows' texts in the order read
        const QStringList korven {
            QStringLiteral("а^га"), // equal letters and case: the raw text decides, caret first
            QStringLiteral("ага"),
            QStringLiteral("Ага"), // capital after lower case
            QStringLiteral("аз"),
            QStringLiteral("а^лапа"),
            QStringLiteral("ахча"),
            QStringLiteral("аь^рзу"), // ь comes after х
            QStringLiteral("<b>Гу</b>"),
            QStringLiteral("гӏа"), // the palochka after every other letter
            QStringLiteral("Дела"),
            QStringLiteral("ега"),
            QStringLiteral("Ёж"), // ё after е
            QStringLiteral("ирс"),
            QStringLiteral("иштта"),
            QStringLiteral("<i>я</i>"),
            QStringLiteral("ӏаж"),
            QStringLiteral("Ӏилма"),
        };
        QTest::newRow("korven, whole table") << "korven_telvar"
                                             << "word1" << QString() << korven;
        QTest::newRow("korven, one letter keeps its letter rule")
            << "korven_telvar"
            << "word1" << QStringLiteral("а")
            << QStringList { QStringLiteral("а^га"), QStringLiteral("ага"), QStringLiteral("Ага"),
                   QStringLiteral("аз"), QStringLiteral("а^лапа"), QStringLiteral("ахча"),
                   QStringLiteral("аь^рзу") };
        QTest::newRow("korven, the palochka letter")
            << "korven_telvar"
            << "word1" << QStringLiteral("Ӏ")
            << QStringList { QStringLiteral("ӏаж"), QStringLiteral("Ӏилма") };
        QTest::newRow("selmir, superscripts and notes")
            << "selmir_telvar"
            << "word" << QString()
            << QStringList { QStringLiteral("Ага"), QStringLiteral("А^лапа (д)"),
                   QStringLiteral("Даха<sup>1</sup> (деха)"), QStringLiteral("Даха<sup>2</sup>"),
                   QStringLiteral("Дахар"), QStringLiteral("да^ха") + QChar(0x0301) + QStringLiteral("ра") };
        QTest::newRow("expressions") << "ferhold_alarsh"
                                     << "word" << QString()
                                     << QStringList { QStringLiteral("Ахь муха ду?"), QStringLiteral("марша"),
                                            QStringLiteral("Марша вогӀийла!"),
                                            QStringLiteral("Ӏуьйре дика") };
        QTest::newRow("proverbs") << "kicanash"
                                  << "kic" << QString()
                                  << QStringList { QStringLiteral("Дош дашо ду."),
                                         QStringLiteral("хи ца гуш"), QStringLiteral("Хьекъал") };
    }
    void pagesFollowTheAlphabet()
    {
        QFETCH(QString, table);
        QFETCH(QString, column);
        QFETCH(QString, letter);
        QFETCH(QStringList, expected);

        // The rows are written in reverse, so that neither the id nor the file order is the answer.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile tsv(dir.filePath(table + QStringLiteral(".tsv")));
        QVERIFY(tsv.open(QIODevice::WriteOnly));
        QString content = QStringLiteral("id\t") + column + u'\n';
        for (qsizetype i = expected.size() - 1; i >= 0; --i)
            content += QString::number(expected.size() - i) + u'\t' + expected.at(i) + u'\n';
        tsv.write(content.toUtf8());
        tsv.close();
        const QString database = dir.filePath(QStringLiteral("dictionary.sqlite3"));
        backend::dictionary::buildDictionary(dir.path(), database);

        supabase::ProcedureRegistry registry;
        supabase::EmbeddedClient client(database, registry);
        constexpr int kPage = 3;
        QStringList read;
        for (int offset = 0;; offset += kPage) {
            supabase::TableQuery query;
            query.table = table;
            query.columns = { column };
            if (!letter.isEmpty())
                query.ilikePrefix = supabase::TableQuery::PrefixFilter { column, letter };
            query.order = supabase::TableQuery::Order { backend::dictionary::kSortKeyColumn };
            query.range = std::pair { offset, offset + kPage - 1 };
            const supabase::Rows page = waitTask(client.select(query));
            for (const supabase::Row &row : page)
                read << row.value(column).toString();
            if (page.size() < kPage)
                break;
        }
        QCOMPARE(read, expected);
    }

    void thePageIsReadFromTheIndex()
    {
        QTemporaryDir dir;
        const QString database = dir.filePath(QStringLiteral("dictionary.sqlite3"));
        backend::dictionary::buildDictionary(dir.path(), database);
        supabase::ProcedureRegistry registry;
        registry.add(QStringLiteral("plan"), [](sqlite3 *db, const QVariantMap &) {
            return supabase::queryRows(db,
                QStringLiteral("EXPLAIN QUERY PLAN SELECT * FROM korven_telvar ORDER BY sort_key ASC NULLS "
                               "LAST LIMIT 60 OFFSET 120"));
        });
        supabase::EmbeddedClient client(database, registry);
        QString plan;
        for (const supabase::Row &row : waitTask(client.rpc(QStringLiteral("plan"), {})))
            plan += row.value(QStringLiteral("detail")).toString() + u'\n';
        QVERIFY2(plan.contains(QStringLiteral("USING INDEX korven_telvar_sort_key")), qPrintable(plan));
        QVERIFY2(!plan.contains(QStringLiteral("TEMP B-TREE")), qPrintable(plan));
    }
};

QTEST_GUILESS_MAIN(DictionaryOrderTest)
#include "dictionary_order_test.moc"
