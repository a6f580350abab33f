/*
 * Tests the SQLite wrapper's Connection and Statement: binding each kind of value and reading it
 * back, running a statement again after reset, errors with SQLite's code and message, failed
 * opens, locks held by another connection, and moving a connection. Every test function uses the
 * file t.sqlite3 in one temporary folder. Before each function, init reopens the file and drops
 * and recreates table t, so rows from one test never reach the next. Failures come as Error
 * exceptions. When the wrapper was given a context name, what() starts with that name and ": ".
 */
#include <sqlite/sqlite.h>

#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

using namespace norvind::sqlite;

class SqliteTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        QVERIFY(dir_.isValid());
        // The third argument is the context name that starts each error message, as
        // failuresCarrySqliteMessageAndContext checks.
        db_ = Connection(dir_.filePath(QStringLiteral("t.sqlite3")),
            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, "test store");
        // The file outlives each test function, so the table is dropped first. The UNIQUE column b
        // lets a later test cause a constraint failure.
        db_.execute("DROP TABLE IF EXISTS t; CREATE TABLE t(a, b UNIQUE)");
    }

    void typedBindsReadBackAsStored()
    {
        // One statement serves every insert. Each bind is followed by step, and reset lets the
        // statement run again with a new value.
        Statement insert(db_, "INSERT INTO t(a) VALUES(?1)");
        insert.bind(1, QStringLiteral("ӀӀ дош 😀")).step();
        insert.reset();
        // 1 << 40 is 1099511627776, which is beyond 32 bits, so reading it back whole shows that
        // the value was stored as a 64-bit integer.
        insert.bind(1, qint64(1) << 40).step();
        insert.reset();
        insert.bindDouble(1, 0.5).step();
        insert.reset();
        // The length 3 is passed explicitly so that the QByteArray keeps both NUL bytes.
        insert.bindBlob(1, QByteArray("\0x\0", 3)).step();
        insert.reset();
        insert.bindNull(1).step();
        // Five inserts into a freshly created table give rowids 1 to 5, so the last one is 5.
        QCOMPARE(db_.lastInsertRowId(), 5);

        Statement read(db_, "SELECT a FROM t ORDER BY rowid");
        QCOMPARE(read.columnCount(), 1);
        QCOMPARE(read.columnName(0), QStringLiteral("a"));
        QVERIFY(read.step());
        QCOMPARE(read.text(0), QStringLiteral("ӀӀ дош 😀"));
        QCOMPARE(read.value(0), QVariant(QStringLiteral("ӀӀ дош 😀")));
        QVERIFY(read.step());
        QCOMPARE(read.int64(0), qint64(1) << 40);
        // value() maps an integer column to qint64 (LongLong), not to int.
        QCOMPARE(read.value(0).typeId(), QMetaType::LongLong);
        QVERIFY(read.step());
        QCOMPARE(read.real(0), 0.5);
        QVERIFY(read.step());
        QCOMPARE(read.bytes(0), QByteArray("\0x\0", 3));
        QCOMPARE(read.value(0).typeId(), QMetaType::QByteArray);
        QVERIFY(read.step());
        QVERIFY(read.isNull(0));
        // A NULL column reads as an invalid QVariant, which is different from an empty string.
        QVERIFY(!read.value(0).isValid());
        // step returns false once no rows are left.
        QVERIFY(!read.step());
    }

    void variantBindsByType_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("storedType");
        QTest::newRow("null") << QVariant() << "null";
        QTest::newRow("bool") << QVariant(true) << "integer";
        QTest::newRow("int") << QVariant(7) << "integer";
        QTest::newRow("unsigned 64") << QVariant(quint64(9)) << "integer";
        QTest::newRow("double") << QVariant(1.5) << "real";
        QTest::newRow("bytes") << QVariant(QByteArray("ab")) << "blob";
        QTest::newRow("string") << QVariant(QStringLiteral("ab")) << "text";
        QTest::newRow("empty string") << QVariant(QStringLiteral("")) << "text";
        // A null QString still binds as text. Only an invalid QVariant gives NULL.
        QTest::newRow("null string") << QVariant(QString()) << "text";
        QTest::newRow("empty bytes") << QVariant(QByteArray("")) << "blob";
        // A QDate has no SQLite type of its own, so it is stored as text.
        QTest::newRow("date as text") << QVariant(QDate(2024, 1, 2)) << "text";
    }
    void variantBindsByType()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, storedType);
        // typeof reports the storage class that SQLite chose for the bound parameter.
        Statement s(db_, "SELECT typeof(?1)");
        s.bind(1, value);
        QVERIFY(s.step());
        QCOMPARE(s.text(0), storedType);
    }

    void statementRunsAgainAfterReset()
    {
        Statement insert(db_, "INSERT INTO t(a) VALUES(?1)", true);
        for (qint64 i = 0; i < 3; ++i) {
            insert.bind(1, i).step();
            insert.reset();
        }
        // changes() counts only the last statement's rows, so it is 1 after three single-row
        // inserts.
        QCOMPARE(db_.changes(), 1);
        Statement sum(db_, "SELECT sum(a), count(*) FROM t");
        QVERIFY(sum.step());
        // The three values are 0, 1 and 2: their sum is 3 and their count is 3.
        QCOMPARE(sum.int64(0), 3);
        QCOMPARE(sum.int64(1), 3);
    }

    void failuresCarrySqliteMessageAndContext()
    {
        try {
            // The misspelled keyword fails while the statement is prepared, inside the
            // constructor, before any step.
            Statement(db_, "SELEC 1");
            QFAIL("no error");
        } catch (const Error &e) {
            QCOMPARE(e.code(), SQLITE_ERROR);
            // what() is the context, then ": ", then the message. message() holds SQLite's own
            // text alone.
            QVERIFY2(QByteArray(e.what()).startsWith("test store: "), e.what());
            QVERIFY2(QByteArray::fromStdString(e.message()).contains("syntax error"), e.what());
        }
        db_.execute("INSERT INTO t(b) VALUES(1)");
        Statement duplicate(db_, "INSERT INTO t(b) VALUES(1)");
        // Preparing this statement succeeds. The UNIQUE failure on b = 1 appears only at step.
        QVERIFY_THROWS_EXCEPTION(Error, duplicate.step());
        QVERIFY_THROWS_EXCEPTION(Error, db_.execute("INSERT INTO missing VALUES(1)"));
        // Without a context the message stands alone.
        try {
            // A statement built from the raw handle has no context, so what() is exactly SQLite's
            // message.
            Statement(db_.handle(), "SELECT * FROM missing");
            QFAIL("no error");
        } catch (const Error &e) {
            QCOMPARE(QByteArray(e.what()), QByteArray("no such table: missing"));
        }
    }

    void openingFailsWithTheReason()
    {
        try {
            // The folder "absent" does not exist, so SQLite cannot open the file, and
            // SQLITE_OPEN_CREATE is not passed either.
            Connection(dir_.filePath(QStringLiteral("absent/x.sqlite3")), SQLITE_OPEN_READWRITE, "store");
            QFAIL("no error");
        } catch (const Error &e) {
            QCOMPARE(e.code(), SQLITE_CANTOPEN);
            QVERIFY2(QByteArray(e.what()).startsWith("store: "), e.what());
        }
    }

    void lockHeldElsewhereIsBusy()
    {
        Connection other(dir_.filePath(QStringLiteral("t.sqlite3")), SQLITE_OPEN_READWRITE);
        // With a timeout of 0, the second connection fails at once instead of retrying while the
        // lock is held.
        other.setBusyTimeout(0);
        // BEGIN IMMEDIATE takes the write lock at once, so the other connection's BEGIN IMMEDIATE
        // runs into it.
        db_.execute("BEGIN IMMEDIATE");
        try {
            other.execute("BEGIN IMMEDIATE");
            QFAIL("no error");
        } catch (const Error &e) {
            QVERIFY(e.busy());
        }
        db_.executeQuietly("ROLLBACK");
        // Once db_ has rolled back, the lock is free and the other connection can take it and
        // commit.
        other.execute("BEGIN IMMEDIATE");
        other.execute("COMMIT");
    }

    void movedConnectionKeepsTheDatabase()
    {
        Connection moved = std::move(db_);
        // The moved-from connection holds no handle. The moved-to one keeps the open database and
        // can write to it.
        QVERIFY(!db_.handle());
        moved.execute("INSERT INTO t(a) VALUES(1)");
        QCOMPARE(moved.changes(), 1);
        db_ = std::move(moved);
        QVERIFY(db_.handle());
    }

private:
    // Members are destroyed in reverse order, so db_ closes its file before dir_ removes the
    // folder.
    QTemporaryDir dir_;
    Connection db_;
};

QTEST_GUILESS_MAIN(SqliteTest)
#include "sqlite_test.moc"
