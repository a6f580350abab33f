// The embedded dictionary database client: addresses, table reads with their filters, orders and
// ranges, remote procedures, and where the disk work runs.
#include <supabase/embedded_client.h>
#include <supabase/procedure_registry.h>
#include <supabase/sqlite_rows.h>
#include <supabase/supabase_client.h>

#include "wait_task.h"

#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <sqlite3.h>

using namespace norvind::supabase;
using norvind::supabase::testing::waitTask;

namespace {

TableQuery tableQuery(const QString &table, const QStringList &columns = {})
{
    TableQuery query;
    query.table = table;
    query.columns = columns;
    return query;
}

// Builds a small table "words" (id, word, note) in a fresh file.
void writeDatabase(const QString &path)
{
    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    registerSqlFunctions(db);
    execute(db,
        QStringLiteral("CREATE TABLE words (id INTEGER PRIMARY KEY, word TEXT, note TEXT);"
                       "CREATE INDEX words_lower ON words (unicode_lower(word));"));
    const QList<std::pair<int, QVariant>> rows {
        { 1, QStringLiteral("Ӏаьржа") },
        { 2, QStringLiteral("ӏаж") },
        { 3, QStringLiteral("бер") },
        { 4, QStringLiteral("Бага") },
        { 5, QVariant() },
        { 6, QStringLiteral("%процент") },
        { 7, QStringLiteral("_черта") },
        { 8, QStringLiteral("a\\b") },
        { 9, QStringLiteral("ab") },
        { 10, QStringLiteral("аб") },
        { 11, QStringLiteral("Абати") },
        { 12, QStringLiteral("x'; DROP") },
    };
    for (const auto &[id, word] : rows) {
        queryRows(db, QStringLiteral("INSERT INTO words (id, word, note) VALUES (?1, ?2, ?3)"),
            { id, word, id == 3 ? QVariant(QStringLiteral("child")) : QVariant() });
    }
    sqlite3_close(db);
}

QList<qint64> ids(const Rows &rows)
{
    QList<qint64> result;
    for (const Row &row : rows)
        result << row.value(QStringLiteral("id")).toLongLong();
    return result;
}

} // namespace

class EmbeddedClientTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    std::unique_ptr<SupabaseClient> client_;
    ProcedureRegistry registry_;

    Rows select(const TableQuery &query) { return waitTask(client_->select(query)); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        writeDatabase(dir_.filePath(QStringLiteral("dictionary.sqlite3")));
        registry_.add(QStringLiteral("echo"), [](sqlite3 *, const QVariantMap &arguments) {
            Row row = arguments;
            row.insert(QStringLiteral("onWorker"), QThread::currentThread() != qApp->thread());
            return Rows { row };
        });
        registry_.add(QStringLiteral("broken"), [](sqlite3 *db, const QVariantMap &) {
            return queryRows(db, QStringLiteral("SELECT * FROM no_such_table"));
        });
        client_ = std::make_unique<EmbeddedClient>(
            dir_.filePath(QStringLiteral("dictionary.sqlite3")), registry_);
    }

    void createClientResolvesAddresses()
    {
        // A relative file is found in the base folder; absolute forms work too.
        const QString absolute = dir_.filePath(QStringLiteral("dictionary.sqlite3"));
        for (const QString &url : { QStringLiteral("file:dictionary.sqlite3"),
                 QStringLiteral("file:") + absolute, QStringLiteral("file://") + absolute }) {
            auto client = createClient(url, QStringLiteral("key"), dir_.path());
            QCOMPARE(waitTask(client->select(tableQuery(QStringLiteral("words"), { QStringLiteral("id") })))
                         .size(),
                12);
        }
    }

    void createClientRejectsWhatItCannotServe_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing file") << "file:absent.sqlite3"
                                      << "does not exist";
        QTest::newRow("not a file address") << "https://example.supabase.co"
                                            << "no dictionary database client";
        QTest::newRow("no file name") << "file:"
                                      << "names no file";
    }
    void createClientRejectsWhatItCannotServe()
    {
        QFETCH(QString, url);
        QFETCH(QString, message);
        try {
            createClient(url, QStringLiteral("key"), dir_.path());
            QFAIL("no error");
        } catch (const std::runtime_error &e) {
            QVERIFY2(QString::fromUtf8(e.what()).contains(message), e.what());
        }
    }

    void fileThatIsNotADatabaseFailsTheRequest()
    {
        const QString path = dir_.filePath(QStringLiteral("garbage.sqlite3"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'x'));
        file.close();
        auto client = createClient(QStringLiteral("file:garbage.sqlite3"), QString(), dir_.path());
        QVERIFY_THROWS_EXCEPTION(
            DatabaseError, waitTask(client->select(tableQuery(QStringLiteral("words")))));
    }

    void selectsChosenColumnsAndLeavesNullsOut()
    {
        TableQuery query
            = tableQuery(QStringLiteral("words"), { QStringLiteral("id"), QStringLiteral("note") });
        query.in = TableQuery::InFilter { QStringLiteral("id"), { 3, 4 } };
        query.order = TableQuery::Order { QStringLiteral("id") };
        const Rows rows = select(query);
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(0),
            (Row {
                { QStringLiteral("id"), qint64(3) }, { QStringLiteral("note"), QStringLiteral("child") } }));
        QCOMPARE(rows.at(1), (Row { { QStringLiteral("id"), qint64(4) } }));
    }

    void ordersAscendingWithNullsLastAndTakesRanges_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QList<qint64>>("expected");
        // Code point order: Latin and symbols, then Cyrillic capitals, small letters, palochka.
        const QList<qint64> all { 6, 7, 8, 9, 12, 11, 4, 10, 3, 1, 2, 5 };
        QTest::newRow("whole") << 0 << 99 << all;
        QTest::newRow("first three") << 0 << 2 << all.mid(0, 3);
        QTest::newRow("offset 4, four rows") << 4 << 7 << all.mid(4, 4);
        QTest::newRow("past the end") << 20 << 29 << QList<qint64> {};
        QTest::newRow("last rows, null last") << 10 << 30 << all.mid(10);
        QTest::newRow("empty range") << 5 << 4 << QList<qint64> {};
    }
    void ordersAscendingWithNullsLastAndTakesRanges()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QList<qint64>, expected);
        TableQuery query = tableQuery(QStringLiteral("words"));
        query.order = TableQuery::Order { QStringLiteral("word") };
        query.range = std::pair { from, to };
        QCOMPARE(ids(select(query)), expected);
    }

    void prefixFilterIgnoresCaseAndMatchesLiterally_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QList<qint64>>("expected");
        QTest::newRow("capital palochka finds both cases") << QStringLiteral("Ӏа") << QList<qint64> { 1, 2 };
        QTest::newRow("small palochka too") << QStringLiteral("ӏаь") << QList<qint64> { 1 };
        QTest::newRow("Cyrillic capital") << QStringLiteral("Б") << QList<qint64> { 4, 3 };
        QTest::newRow("Cyrillic small") << QStringLiteral("а") << QList<qint64> { 11, 10 };
        QTest::newRow("percent is a letter") << QStringLiteral("%") << QList<qint64> { 6 };
        QTest::newRow("underscore is a letter") << QStringLiteral("_") << QList<qint64> { 7 };
        QTest::newRow("backslash is a letter") << QStringLiteral("a\\") << QList<qint64> { 8 };
        QTest::newRow("a wildcard in the middle") << QStringLiteral("a%") << QList<qint64> {};
        QTest::newRow("quote and SQL") << QStringLiteral("x'; DROP") << QList<qint64> { 12 };
        QTest::newRow("no match") << QStringLiteral("щ") << QList<qint64> {};
        QTest::newRow("very long") << QString(10000, u'б') << QList<qint64> {};
    }
    void prefixFilterIgnoresCaseAndMatchesLiterally()
    {
        QFETCH(QString, prefix);
        QFETCH(QList<qint64>, expected);
        TableQuery query
            = tableQuery(QStringLiteral("words"), { QStringLiteral("id"), QStringLiteral("word") });
        query.ilikePrefix = TableQuery::PrefixFilter { QStringLiteral("word"), prefix };
        query.order = TableQuery::Order { QStringLiteral("word") };
        QCOMPARE(ids(select(query)), expected);
        QCOMPARE(select(tableQuery(QStringLiteral("words"))).size(), 12);
    }

    void idListFilterTakesMixedValues()
    {
        TableQuery query = tableQuery(QStringLiteral("words"), { QStringLiteral("id") });
        query.in = TableQuery::InFilter { QStringLiteral("id"), { 5, 0, 9, qint64(1) << 60 } };
        query.order = TableQuery::Order { QStringLiteral("id") };
        QCOMPARE(ids(select(query)), (QList<qint64> { 5, 9 }));
        query.in->values.clear();
        QVERIFY(select(query).isEmpty());
    }

    void namesThatAreNotPlainAreRefused_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        QTest::newRow("table") << "words; DROP TABLE words"
                               << "id";
        QTest::newRow("column") << "words"
                                << "id, (SELECT 1)";
        QTest::newRow("quoted column") << "words"
                                       << "\"id\"";
    }
    void namesThatAreNotPlainAreRefused()
    {
        QFETCH(QString, table);
        QFETCH(QString, column);
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, select(tableQuery(table, { column })));
    }

    void unknownTableFails()
    {
        QVERIFY_THROWS_EXCEPTION(DatabaseError, select(tableQuery(QStringLiteral("nothing"))));
    }

    void rpcRunsTheProcedureOnTheWorkerAndResumesOnTheCaller()
    {
        const Rows rows
            = waitTask(client_->rpc(QStringLiteral("echo"), { { QStringLiteral("search_term"), 42 } }));
        QCOMPARE(QThread::currentThread(), qApp->thread());
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.at(0).value(QStringLiteral("search_term")), QVariant(42));
        QCOMPARE(rows.at(0).value(QStringLiteral("onWorker")), QVariant(true));
    }

    void rpcFailuresReachTheCaller()
    {
        QVERIFY_THROWS_EXCEPTION(DatabaseError, waitTask(client_->rpc(QStringLiteral("absent"), {})));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, waitTask(client_->rpc(QStringLiteral("broken"), {})));
        // The client still works after a failure.
        QCOMPARE(waitTask(client_->rpc(QStringLiteral("echo"), {})).size(), 1);
    }

    void requestsMayOverlap()
    {
        std::vector<QCoro::Task<Rows>> tasks;
        for (int i = 0; i < 8; ++i)
            tasks.push_back(client_->rpc(QStringLiteral("echo"), { { QStringLiteral("n"), i } }));
        for (int i = 0; i < 8; ++i)
            QCOMPARE(waitTask(std::move(tasks[i])).at(0).value(QStringLiteral("n")), QVariant(i));
    }
};

QTEST_GUILESS_MAIN(EmbeddedClientTest)
#include "embedded_client_test.moc"
