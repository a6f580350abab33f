// The data build: plain-text table files into the database file, and loud failures on bad lines.
#include <dictionary/tsv_import.h>

#include <supabase/sqlite_rows.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

using namespace norvind;
using namespace norvind::backend::dictionary;

namespace {

void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

supabase::Rows readRows(const QString &database, const QString &sql)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(database.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    supabase::Rows rows;
    try {
        rows = supabase::queryRows(db, sql);
    } catch (...) {
        sqlite3_close(db);
        throw;
    }
    sqlite3_close(db);
    return rows;
}

} // namespace

class TsvImportTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void decodesValuesAndToleratesMissingFiles()
    {
        QTemporaryDir dir;
        writeFile(dir.filePath(QStringLiteral("custom_words.tsv")),
            "\xEF\xBB\xBFid\tword\ttranslation\r\n"
            "1\tсалам\tпривет\\nздравствуй\r\n"
            "2\ta\\tb\\\\c\t\r\n"
            "3\t\\\\n\tx\n");
        const QString database = dir.filePath(QStringLiteral("out/dictionary.sqlite3"));
        buildDictionary(dir.path(), database);

        const supabase::Rows rows
            = readRows(database, QStringLiteral("SELECT * FROM custom_words ORDER BY id"));
        QCOMPARE(rows.size(), 3);
        QCOMPARE(
            rows.at(0).value(QStringLiteral("translation")), QVariant(QStringLiteral("привет\nздравствуй")));
        QCOMPARE(rows.at(1).value(QStringLiteral("word")), QVariant(QStringLiteral("a\tb\\c")));
        QVERIFY(!rows.at(1).contains(QStringLiteral("translation"))); // empty value: NULL
        QCOMPARE(rows.at(2).value(QStringLiteral("word")), QVariant(QStringLiteral("\\n")));
        // Tables without a file exist and are empty.
        QCOMPARE(readRows(database, QStringLiteral("SELECT count(*) AS n FROM korven_telvar"))
                     .at(0)
                     .value(QStringLiteral("n")),
            QVariant(qint64(0)));
        QVERIFY(!QFile::exists(database + QStringLiteral(".building")));
    }

    void failsLoudlyOnAMalformedLine_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("message");
        const QByteArray header = "id\tword\ttranslation\n1\tсалам\tпривет\n";
        QTest::newRow("too few values") << header + "2\tмарша\n"
                                        << "custom_words.tsv:3: 2 values where the header names 3";
        QTest::newRow("too many values") << header + "2\ta\tb\tc\n"
                                         << "custom_words.tsv:3: 4 values";
        QTest::newRow("unknown escape") << header + "2\ta\\x\tb\n"
                                        << "custom_words.tsv:3: a bad escape in column \"word\"";
        QTest::newRow("lone backslash") << header + "2\ta\tb\\\n"
                                        << "custom_words.tsv:3: a bad escape";
        QTest::newRow("id not a number") << header + "x2\ta\tb\n"
                                         << "custom_words.tsv:3: the id \"x2\"";
        QTest::newRow("empty id") << header + "\ta\tb\n"
                                  << "custom_words.tsv:3: the id is empty";
        QTest::newRow("duplicate id") << header + "1\ta\tb\n"
                                      << "custom_words.tsv:3: database error";
        QTest::newRow("invalid UTF-8") << header + "2\t\xff\xfe\tb\n"
                                       << "custom_words.tsv:3: the line is not valid UTF-8";
        QTest::newRow("unknown column") << QByteArray(
            "id\tword\tmeaning\n") << "custom_words.tsv:1: the table custom_words has no column \"meaning\"";
        QTest::newRow("no id column")
            << QByteArray("word\ttranslation\n") << "custom_words.tsv:1: the column \"id\" is missing";
        QTest::newRow("empty file") << QByteArray() << "custom_words.tsv:1: the header line is missing";
    }
    void failsLoudlyOnAMalformedLine()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        QTemporaryDir dir;
        writeFile(dir.filePath(QStringLiteral("custom_words.tsv")), content);
        const QString database = dir.filePath(QStringLiteral("dictionary.sqlite3"));
        writeFile(database, "the previous build");
        try {
            buildDictionary(dir.path(), database);
            QFAIL("no error");
        } catch (const ImportError &e) {
            QVERIFY2(QString::fromUtf8(e.what()).contains(message), e.what());
        }
        // A failed build leaves the previous file alone and no partial one.
        QFile previous(database);
        QVERIFY(previous.open(QIODevice::ReadOnly));
        QCOMPARE(previous.readAll(), QByteArray("the previous build"));
        QVERIFY(!QFile::exists(database + QStringLiteral(".building")));
    }
};

QTEST_GUILESS_MAIN(TsvImportTest)
#include "tsv_import_test.moc"
