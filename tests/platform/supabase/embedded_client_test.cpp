// The embedded dictionary database client: addresses, table reads with their filters, orders and
// ranges, remote procedures, and where the disk work runs.
#include <supabase/embedded_client.h>
#include <supabase/procedure_registry.h>
#include <supabase/sqlite_rows.h>
#include <supabase/supabase_client.h>

#include "support/wait_task.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <sqlite3.h>

using namespace norvind::supabase;
using norvind::testing::wait;

namespace {

// Builds a query with only the table and columns set. An empty column list is used where whole
// rows are wanted, and later tests still read "id" from those rows.
TableQuery tableQuery(const QString &table, const QStringList &columns = {})
{
    TableQuery query;
    query.table = table;
    query.columns = columns;
    return query;
}

// Builds a small table "words" (id, word, note) in a fresh file, with as many further rows of
// filler as asked (to span many pages).
void writeDatabase(const QString &path, int fillerRows = 0)
{
    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    // The index below is built on unicode_lower(word), so the function has to be registered on
    // this handle before the CREATE INDEX runs.
    registerSqlFunctions(db);
    execute(db,
        QStringLiteral("CREATE TABLE words (id INTEGER PRIMARY KEY, word TEXT, note TEXT);"
                       "CREATE INDEX words_lower ON words (unicode_lower(word));"));
    // These rows test case folding of palochka and Cyrillic capitals, a NULL word (id 5), the LIKE
    // wildcards % and _, a backslash, and a quote followed by SQL. Only id 3 gets a note.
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
    // The filler is inserted in one transaction, so any number of rows is committed once.
    execute(db, QStringLiteral("BEGIN"));
    // Each filler word is 40 letters ф plus its id. That makes the file grow over many pages,
    // which the truncation cases need.
    for (int id = 100; id < 100 + fillerRows; ++id)
        queryRows(db, QStringLiteral("INSERT INTO words (id, word) VALUES (?1, ?2)"),
            { id, QString(40, u'ф') + QString::number(id) });
    execute(db, QStringLiteral("COMMIT"));
    sqlite3_close(db);
}

// Collects the "id" of each row in row order. A row without "id" gives 0.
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

    // Waits for the client's task. An exception thrown in the task reaches the caller here, which
    // the throwing tests rely on.
    Rows select(const TableQuery &query) { return wait(client_->select(query)); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        writeDatabase(dir_.filePath(QStringLiteral("dictionary.sqlite3")));
        // echo returns its arguments as one row, plus "onWorker", which is true when it ran off
        // the application thread. Later tests use it to see where procedures run.
        registry_.add(QStringLiteral("echo"), [](sqlite3 *, const QVariantMap &arguments) {
            Row row = arguments;
            row.insert(QStringLiteral("onWorker"), QThread::currentThread() != qApp->thread());
            return Rows { row };
        });
        // broken reads a table that does not exist, so any call to it fails with a database error.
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
            // The third argument is the base folder, where the relative name "dictionary.sqlite3"
            // is looked up.
            auto client = createClient(url, QStringLiteral("key"), dir_.path());
            // With no filler rows, the file holds exactly the 12 words, whichever address form
            // opened it.
            QCOMPARE(
                wait(client->select(tableQuery(QStringLiteral("words"), { QStringLiteral("id") }))).size(),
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

    // A damaged file is refused when the client is made, not at its first read.
    void damagedFilesAreRefusedWhenTheClientIsMade_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content"); // "!truncated": the first half of a real database
        QTest::addColumn<QString>("message"); // a pattern
        QTest::newRow("zero length") << "empty.sqlite3" << QByteArray() << "holds no table";
        QTest::newRow("garbage") << "garbage.sqlite3" << QByteArray(4096, 'x') << "not a database";
        QTest::newRow("text") << "notes.txt" << QByteArray("SUPABASE_URL=file:x\n") << "not a database";
        QTest::newRow("truncated") << "truncated.sqlite3" << QByteArray("!truncated")
                                   << "truncated|malformed";
        QTest::newRow("header only") << "header.sqlite3" << QByteArray("!header") << "truncated|malformed";
    }
    void damagedFilesAreRefusedWhenTheClientIsMade()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        // A value that starts with '!' is a marker rather than file content. A real database with
        // 2000 filler rows is written, then cut to its first 100 bytes ("!header") or to its first
        // half.
        if (content.startsWith('!')) {
            const QString whole = dir_.filePath(name + QStringLiteral(".whole"));
            writeDatabase(whole, 2000);
            QFile source(whole);
            QVERIFY(source.open(QIODevice::ReadOnly));
            const QByteArray bytes = source.readAll();
            // More than three 4096-byte pages means the cut falls in the middle of the data, not
            // just after the header.
            QVERIFY(bytes.size() > 3 * 4096);
            content = content == "!header" ? bytes.left(100) : bytes.left(bytes.size() / 2);
        }
        QFile file(dir_.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        try {
            // The key is empty. The name is resolved against dir_, the same folder where the file
            // was written.
            createClient(QStringLiteral("file:") + name, QString(), dir_.path());
            QFAIL("no error");
        } catch (const DatabaseError &e) {
            // message is a regular expression, so "truncated|malformed" accepts either wording.
            // The error must also name the file.
            QVERIFY2(QString::fromUtf8(e.what()).contains(QRegularExpression(message)), e.what());
            QVERIFY2(QString::fromUtf8(e.what()).contains(name), e.what());
        }
    }

    void aFolderIsNotADatabase()
    {
        // A folder whose name looks like a database file must still be refused when the client is
        // made.
        QVERIFY(QDir(dir_.path()).mkpath(QStringLiteral("folder.sqlite3")));
        QVERIFY_THROWS_EXCEPTION(
            DatabaseError, createClient(QStringLiteral("file:folder.sqlite3"), QString(), dir_.path()));
    }

    void selectsChosenColumnsAndLeavesNullsOut()
    {
        TableQuery query
            = tableQuery(QStringLiteral("words"), { QStringLiteral("id"), QStringLiteral("note") });
        // The in filter keeps ids 3 and 4, and ordering by id fixes their sequence.
        query.in = TableQuery::InFilter { QStringLiteral("id"), { 3, 4 } };
        query.order = TableQuery::Order { QStringLiteral("id") };
        const Rows rows = select(query);
        QCOMPARE(rows.size(), 2);
        // Row 4's note is NULL, so its Row has no "note" key at all rather than a null value.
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
        // The range ends are both inclusive: (0, 2) gives three rows and (4, 7) gives four.
        QTest::newRow("whole") << 0 << 99 << all;
        QTest::newRow("first three") << 0 << 2 << all.mid(0, 3);
        QTest::newRow("offset 4, four rows") << 4 << 7 << all.mid(4, 4);
        QTest::newRow("past the end") << 20 << 29 << QList<qint64> {};
        // From 10 on, only id 2 and the NULL word (id 5) remain, with the NULL sorted last.
        QTest::newRow("last rows, null last") << 10 << 30 << all.mid(10);
        // A start past the end gives an empty result, not an error.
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
        // A capital palochka matches both id 1, written with the capital, and id 2, written with
        // the small letter.
        QTest::newRow("capital palochka finds both cases") << QStringLiteral("Ӏа") << QList<qint64> { 1, 2 };
        QTest::newRow("small palochka too") << QStringLiteral("ӏаь") << QList<qint64> { 1 };
        // "Б" matches "Бага" (4) and "бер" (3). The capital sorts first in code point order.
        QTest::newRow("Cyrillic capital") << QStringLiteral("Б") << QList<qint64> { 4, 3 };
        // "а" matches "Абати" (11) before "аб" (10), because the capital comes first.
        QTest::newRow("Cyrillic small") << QStringLiteral("а") << QList<qint64> { 11, 10 };
        // %, _ and the backslash each match only themselves, not as a LIKE wildcard or escape.
        QTest::newRow("percent is a letter") << QStringLiteral("%") << QList<qint64> { 6 };
        QTest::newRow("underscore is a letter") << QStringLiteral("_") << QList<qint64> { 7 };
        QTest::newRow("backslash is a letter") << QStringLiteral("a\\") << QList<qint64> { 8 };
        // If % were a wildcard, "a%" would match "ab" (9). It matches nothing here.
        QTest::newRow("a wildcard in the middle") << QStringLiteral("a%") << QList<qint64> {};
        QTest::newRow("quote and SQL") << QStringLiteral("x'; DROP") << QList<qint64> { 12 };
        QTest::newRow("no match") << QStringLiteral("щ") << QList<qint64> {};
        // A 10000-letter prefix simply matches nothing and raises no error.
        QTest::newRow("very long") << QString(10000, u'б') << QList<qint64> {};
        // Cleaned of everything, the letter asked for is not "any letter".
        QTest::newRow("only a lone surrogate") << QString(QChar(0xD800)) << QList<qint64> {};
        // Tab, newline and NUL are all removed, which leaves the prefix empty. It still must not
        // match every row.
        QTest::newRow("only controls") << QStringLiteral("\t\n") + QChar(0) << QList<qint64> {};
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
        // Counting all 12 rows after each filter shows that no prefix, "x'; DROP" included,
        // changed the table.
        QCOMPARE(select(tableQuery(QStringLiteral("words"))).size(), 12);
    }

    void queryTextLosesLoneSurrogatesAndControls_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("cleaned");
        const QString pair = QString::fromUcs4(U"\U0001F600");
        QTest::newRow("plain text") << QStringLiteral("Ӏа б") << QStringLiteral("Ӏа б");
        QTest::newRow("lone high surrogate") << QStringLiteral("а") + QChar(0xD800) + "б"
                                             << "аб";
        QTest::newRow("lone low surrogate") << QChar(0xDC00) + QStringLiteral("аб") << "аб";
        QTest::newRow("high surrogate at the end") << QStringLiteral("аб") + QChar(0xDBFF) << "аб";
        QTest::newRow("a pair is kept") << QStringLiteral("а") + pair << QStringLiteral("а") + pair;
        // Low half before high half is not a pair: both halves are lone and both are dropped.
        QTest::newRow("reversed pair") << QStringLiteral("а") + pair.at(1) + pair.at(0) << "а";
        // Tab, newline, DEL, the C1 control U+009F and NUL are all removed.
        QTest::newRow("controls") << QStringLiteral("\ta\nb\x7f\u009f") + QChar(0) << "ab";
        // The soft hyphen and the zero-width joiner are format characters, not controls, so they
        // are kept.
        QTest::newRow("format characters are not controls")
            << QStringLiteral("a\u00ad\u200db") << QStringLiteral("a\u00ad\u200db");
    }
    void queryTextLosesLoneSurrogatesAndControls()
    {
        QFETCH(QString, text);
        QFETCH(QString, cleaned);
        QCOMPARE(cleanedQueryText(text), cleaned);
    }

    // A prefix with a lone surrogate or a control character filters as its cleaned form does.
    void prefixFilterCleansItsText_data()
    {
        QTest::addColumn<QString>("noisy");
        QTest::addColumn<QString>("clean");
        QTest::newRow("surrogate inside") << QStringLiteral("б") + QChar(0xD800) + "е"
                                          << "бе";
        QTest::newRow("surrogate at the end") << QStringLiteral("Ба") + QChar(0xDC00) << "Ба";
        QTest::newRow("NUL inside") << QStringLiteral("а") + QChar(0) + "б"
                                    << "аб";
    }
    void prefixFilterCleansItsText()
    {
        QFETCH(QString, noisy);
        QFETCH(QString, clean);
        auto idsFor = [this](const QString &prefix) {
            TableQuery query = tableQuery(QStringLiteral("words"), { QStringLiteral("id") });
            query.ilikePrefix = TableQuery::PrefixFilter { QStringLiteral("word"), prefix };
            query.order = TableQuery::Order { QStringLiteral("id") };
            return ids(select(query));
        };
        // The noisy prefix is compared with its clean form's result rather than with fixed ids, so
        // the test shows only that cleaning happens on the select path.
        QCOMPARE(idsFor(noisy), idsFor(clean));
    }

    void idListFilterTakesMixedValues()
    {
        TableQuery query = tableQuery(QStringLiteral("words"), { QStringLiteral("id") });
        // 0 and 1 << 60 match no row. The list's mixed integer sizes bind without error, leaving
        // ids 5 and 9.
        query.in = TableQuery::InFilter { QStringLiteral("id"), { 5, 0, 9, qint64(1) << 60 } };
        query.order = TableQuery::Order { QStringLiteral("id") };
        QCOMPARE(ids(select(query)), (QList<qint64> { 5, 9 }));
        // An empty value list gives no rows, not every row.
        query.in->values.clear();
        QVERIFY(select(query).isEmpty());
    }

    void namesThatAreNotPlainAreRefused_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        // A table name carrying a second statement, a column name with a subquery, and a quoted
        // name are each refused with std::invalid_argument before any query runs.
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
        // A plain but unknown table name passes the name check and then fails in the database, as
        // DatabaseError.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, select(tableQuery(QStringLiteral("nothing"))));
    }

    void rpcRunsTheProcedureOnTheWorkerAndResumesOnTheCaller()
    {
        const Rows rows
            = wait(client_->rpc(QStringLiteral("echo"), { { QStringLiteral("search_term"), 42 } }));
        // After the wait, the code runs on the application thread again, although echo ran on a
        // worker (onWorker is true).
        QCOMPARE(QThread::currentThread(), qApp->thread());
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.at(0).value(QStringLiteral("search_term")), QVariant(42));
        QCOMPARE(rows.at(0).value(QStringLiteral("onWorker")), QVariant(true));
    }

    void rpcFailuresReachTheCaller()
    {
        // A name the registry does not hold fails as DatabaseError, just as a failing procedure
        // does.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, wait(client_->rpc(QStringLiteral("absent"), {})));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, wait(client_->rpc(QStringLiteral("broken"), {})));
        // The client still works after a failure.
        QCOMPARE(wait(client_->rpc(QStringLiteral("echo"), {})).size(), 1);
    }

    // The embedded client's batch (one job on the worker) and the generic one (each call through
    // rpc, as a hosted client makes them) answer alike.
    void batchesKeepEachCallsResultAndStopAtAFailure_data()
    {
        QTest::addColumn<bool>("oneByOne");
        QTest::newRow("embedded") << false;
        QTest::newRow("one call at a time") << true;
    }
    void batchesKeepEachCallsResultAndStopAtAFailure()
    {
        QFETCH(bool, oneByOne);
        // Only rpc and select of its own: the batch is SupabaseClient's.
        class OneByOne : public SupabaseClient {
        public:
            explicit OneByOne(SupabaseClient &inner)
                : inner_(inner)
            { }
            QCoro::Task<Rows> select(TableQuery query) override { return inner_.select(std::move(query)); }
            QCoro::Task<Rows> rpc(QString function, QVariantMap arguments) override
            {
                return inner_.rpc(std::move(function), std::move(arguments));
            }

        private:
            SupabaseClient &inner_;
        } generic(*client_);
        // When oneByOne is true, the wrapper is used: it inherits SupabaseClient's rpcBatch, which
        // goes through rpc for each call. Otherwise the embedded client's own batch runs.
        SupabaseClient &client = oneByOne ? static_cast<SupabaseClient &>(generic) : *client_;

        const QString echo = QStringLiteral("echo");
        const QString n = QStringLiteral("n");
        // Each call has a name, arguments, and an optional condition on the results so far. Call
        // 2's condition holds, call 3's is always false, call 5 fails, and call 6 comes after that
        // failure.
        QList<RpcCall> calls {
            { echo, { { n, 1 } }, {} },
            { echo, { { n, 2 } },
                [n](const QList<Rows> &earlier) {
                    // For the second call, earlier holds only the first call's rows, and their n
                    // is 1.
                    return earlier.size() == 1 && earlier.at(0).at(0).value(n) == QVariant(1);
                } },
            { echo, { { n, 3 } }, [](const QList<Rows> &) { return false; } },
            { echo, { { n, 4 } }, {} },
            { QStringLiteral("broken"), {}, {} },
            { echo, { { n, 6 } }, {} },
        };
        const QList<RpcResult> results = wait(client.rpcBatch(calls));
        QCOMPARE(QThread::currentThread(), qApp->thread());
        // There is one result for every call, including calls that were never made.
        QCOMPARE(results.size(), calls.size());
        QList<QVariant> answered;
        for (const RpcResult &result : results.mid(0, 4))
            answered << (result.made ? result.value().value(0).value(n) : QVariant());
        QCOMPARE(answered, (QList<QVariant> { 1, 2, QVariant(), 4 }));
        QCOMPARE(results.at(0).value().at(0).value(QStringLiteral("onWorker")), QVariant(true));
        // The failing call counts as made, and value() throws its error as DatabaseError.
        QVERIFY(results.at(4).made);
        QVERIFY_THROWS_EXCEPTION(DatabaseError, results.at(4).value());
        // Nothing after the failure is made, as when the calls are awaited one at a time.
        QVERIFY(!results.at(5).made && !results.at(5).error && results.at(5).rows.isEmpty());

        // A name the registry does not hold fails its own call.
        const QList<RpcResult> unknown
            = wait(client.rpcBatch({ { QStringLiteral("absent"), {}, {} }, { echo, {}, {} } }));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, unknown.at(0).value());
        // The unknown name's failure stops the batch, so the echo after it is not made.
        QVERIFY(!unknown.at(1).made);
    }

    void requestsMayOverlap()
    {
        // All eight tasks are created before any is awaited. Each returns its own n, so
        // overlapping requests keep their answers apart.
        std::vector<QCoro::Task<Rows>> tasks;
        for (int i = 0; i < 8; ++i)
            tasks.push_back(client_->rpc(QStringLiteral("echo"), { { QStringLiteral("n"), i } }));
        for (int i = 0; i < 8; ++i)
            QCOMPARE(wait(std::move(tasks[i])).at(0).value(QStringLiteral("n")), QVariant(i));
    }
};

QTEST_GUILESS_MAIN(EmbeddedClientTest)
#include "embedded_client_test.moc"
