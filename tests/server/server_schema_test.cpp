// The database's one migration table: the server's tables and the document store's are versioned as
// two parts of it, a database laid out by an older server (the store's versions alone in
// "schema_migrations", the server's in "server_schema") opens with its data and is brought into it,
// and a part newer than this program is refused.
#include "schema.h"

#include <docstore/postgres/postgres_connection.h>
#include <docstore/postgres/postgres_store.h>
#include <firebase/firestore_backend.h>
#include <support/postgres_fixture.h>
#include <support/wait_task.h>

#include <QTest>

using namespace norvind;
using norvind::testing::errorCode;
using norvind::testing::PostgresDatabase;
using norvind::testing::wait;

namespace {

// What a server start does: its own tables first, then the document store.
firebase::FirebaseFirestore start(const PostgresDatabase &database)
{
    docstore::postgres::Connection db(database.conninfo());
    server::migrateServerTables(db);
    return firebase::FirestoreAccess::store(docstore::openPostgresStore(database.conninfo()), false);
}

QString versions(const PostgresDatabase &database)
{
    return database.execute(QStringLiteral(
        "SELECT string_agg(part || ':' || version, ',' ORDER BY part, version) FROM schema_migrations"));
}

} // namespace

class ServerSchemaTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void formerLayoutIsBroughtIntoOneTable()
    {
        const auto database = PostgresDatabase::create();
        wait(start(*database).doc(QStringLiteral("a/b")).set({ { QStringLiteral("x"), 1 } }));
        database->execute(
            QStringLiteral("INSERT INTO server_users(uid, created_at, last_sign_in_at) VALUES ('u1', 0, 0)"));
        QCOMPARE(versions(*database), QStringLiteral("documents:1,documents:2,server:1,server:2,server:3"));

        // Back to the layout an older server left (its objects table as its first step made it).
        database->execute(QStringLiteral("DELETE FROM schema_migrations WHERE part = 'server'"));
        database->execute(
            QStringLiteral("ALTER TABLE schema_migrations DROP CONSTRAINT schema_migrations_pkey"));
        database->execute(QStringLiteral("ALTER TABLE schema_migrations DROP COLUMN part"));
        database->execute(QStringLiteral("ALTER TABLE schema_migrations ADD PRIMARY KEY(version)"));
        database->execute(QStringLiteral("CREATE TABLE server_schema(version INTEGER NOT NULL)"));
        database->execute(QStringLiteral("INSERT INTO server_schema(version) VALUES (1)"));
        database->execute(
            QStringLiteral("ALTER TABLE server_objects DROP COLUMN file, ALTER COLUMN data SET NOT NULL"));
        database->execute(QStringLiteral("ALTER TABLE server_refresh_tokens DROP COLUMN session_id, "
                                         "DROP COLUMN last_used_at, DROP COLUMN replaced_at"));
        database->execute(QStringLiteral("DROP TABLE server_token_revocations"));
        // A refresh token issued long ago counts as used at the upgrade: its uses were not recorded.
        database->execute(QStringLiteral("INSERT INTO server_refresh_tokens(digest, uid, created_at) VALUES "
                                         "('0123456789abcdef0123456789abcdef99', 'u1', 0)"));

        for (int round = 0; round < 2; ++round) {
            const firebase::FirebaseFirestore store = start(*database);
            QCOMPARE(wait(store.doc(QStringLiteral("a/b")).get()).get(QStringLiteral("x")).toLongLong(), 1);
            QCOMPARE(database->execute(QStringLiteral("SELECT uid FROM server_users")), QStringLiteral("u1"));
            QCOMPARE(
                versions(*database), QStringLiteral("documents:1,documents:2,server:1,server:2,server:3"));
            QCOMPARE(
                database->execute(QStringLiteral("SELECT to_regclass('server_schema')::text")), QString());
            QCOMPARE(database->execute(QStringLiteral("SELECT session_id || ' ' || (last_used_at > "
                                                      "(extract(epoch FROM now()) * 1000 - 600000))::text "
                                                      "FROM server_refresh_tokens")),
                QStringLiteral("0123456789abcdef0123456789abcdef true"));
        }

        // A database from a newer server is not touched.
        database->execute(
            QStringLiteral("INSERT INTO schema_migrations(part, version) VALUES ('server', 99)"));
        QCOMPARE(
            errorCode<firebase::FirebaseException>([&] { start(*database); }), QStringLiteral("unavailable"));
        QCOMPARE(
            database->execute(QStringLiteral("SELECT count(*) FROM schema_migrations")), QStringLiteral("6"));
    }
};

QTEST_GUILESS_MAIN(ServerSchemaTest)
#include "server_schema_test.moc"
