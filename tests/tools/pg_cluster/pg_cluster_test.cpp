// The fixture's cluster listens on loopback only, and every test database is a fresh one of its own
// that goes away with its owner.
#include "support/postgres_fixture.h"

#include <QTest>

using norvind::testing::PostgresDatabase;

class PgClusterTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void clusterListensOnLoopbackOnly()
    {
        const QString conninfo = norvind::testing::postgresClusterConninfo();
        // Both the connection string and the server's own setting below must name loopback, so a
        // cluster opened to other hosts fails the test.
        QVERIFY(conninfo.contains(QStringLiteral("host=127.0.0.1")));
        const auto db = PostgresDatabase::create();
        QCOMPARE(db->execute(QStringLiteral("SHOW listen_addresses")), QStringLiteral("127.0.0.1"));
        QCOMPARE(db->execute(QStringLiteral("SELECT current_user")), QStringLiteral("norvind"));
    }

    void databasesAreSeparateAndDropped()
    {
        // Not const, so reset() below can drop this database while second stays.
        auto first = PostgresDatabase::create();
        const auto second = PostgresDatabase::create();
        QVERIFY(first->name() != second->name());
        first->execute(QStringLiteral("CREATE TABLE t(x int)"));
        // pg_tables lists only the current database's tables, so the table made in first must not
        // appear here.
        QCOMPARE(second->execute(QStringLiteral("SELECT count(*) FROM pg_tables WHERE tablename = 't'")),
            QStringLiteral("0"));
        // Taken before reset(), since first is gone afterwards.
        const QString name = first->name();
        first.reset();
        // The count is read right after reset(), so this passes only when dropping the database
        // has finished by the time reset() returns.
        QCOMPARE(second->execute(
                     QStringLiteral("SELECT count(*) FROM pg_database WHERE datname = '%1'").arg(name)),
            QStringLiteral("0"));
    }
};

QTEST_GUILESS_MAIN(PgClusterTest)
#include "pg_cluster_test.moc"
