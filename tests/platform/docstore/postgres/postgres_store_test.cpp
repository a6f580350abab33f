// The document store's PostgreSQL engine where it differs from the embedded one: the schema made and
// upgraded through numbered migrations (texts an older schema indexed whole are split at the
// upgrade), exact counters under writers on several connections, a write on one instance reaching
// the listeners of another (also when its notification was lost with its instance), and a lost
// connection (the database restarted) failing requests with "unavailable" until the store has
// reconnected and its listeners resume.
#include "support/postgres_fixture.h"
#include "support/wait_task.h"

#include <docstore/postgres/postgres_connection.h>
#include <docstore/postgres/postgres_store.h>
#include <docstore/query_sql.h>
#include <firebase/firestore_backend.h>

#include <QTest>
#include <qcoro/qcorotask.h>

#include <vector>

using namespace norvind::firebase;
using namespace norvind::docstore;
using norvind::testing::errorCode;
using norvind::testing::PostgresDatabase;
using norvind::testing::wait;

namespace {

FirebaseFirestore open(const PostgresDatabase &database, int connections = 0)
{
    return FirestoreAccess::store(openPostgresStore(database.conninfo(), connections), false);
}

QCoro::Task<void> incrementMany(FirebaseFirestore store, int n)
{
    std::vector<QCoro::Task<void>> writes;
    QVariantMap increment;
    increment.insert(QStringLiteral("value"), FieldValue::increment(qint64(1)));
    for (int i = 0; i < n; ++i)
        writes.push_back(store.doc(QStringLiteral("counters/shared")).set(increment, SetOptions { true }));
    for (QCoro::Task<void> &write : writes)
        co_await write;
}

} // namespace

class PostgresStoreTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<PostgresDatabase> database_;

    // Waits until an instance with listeners has looked for gone peers (its periodic look at the
    // sessions' advisory locks) after this call.
    bool waitForPeerLook() const
    {
        const QString since = database_->execute(QStringLiteral("SELECT clock_timestamp()::text"));
        return QTest::qWaitFor(
            [&] {
                return database_->execute(
                           QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE datname = "
                                          "current_database() AND query LIKE '%pg_locks%' AND query NOT "
                                          "LIKE '%pg_stat_activity%' AND query_start > '%1'::timestamptz")
                               .arg(since))
                    != QLatin1String("0");
            },
            30000);
    }

private Q_SLOTS:
    void init() { database_ = PostgresDatabase::create(); }
    void cleanup() { database_.reset(); }

    void schemaIsMigratedOnceAndVersioned()
    {
        {
            const FirebaseFirestore store = open(*database_);
            wait(store.doc(QStringLiteral("a/b")).set({ { QStringLiteral("x"), 1 } }));
        }
        // A second server start finds the schema current and keeps the data.
        const FirebaseFirestore again = open(*database_);
        QCOMPARE(wait(again.doc(QStringLiteral("a/b")).get()).get(QStringLiteral("x")).toLongLong(), 1);
        QCOMPARE(database_->execute(QStringLiteral("SELECT string_agg(version::text, ',' ORDER BY version) "
                                                   "FROM schema_migrations WHERE part = 'documents'")),
            QStringLiteral("1,2"));
        QCOMPARE(postgresSchemaVersion(), 2);
        // A database from a newer program is not touched.
        database_->execute(
            QStringLiteral("INSERT INTO schema_migrations(part, version) VALUES ('documents', 99)"));
        QCOMPARE(errorCode<FirebaseException>([&] { open(*database_); }), QStringLiteral("unavailable"));
    }

    // A database of the first schema held texts whole in the field index; the upgrade moves their
    // tails out and the same look-ups find the same documents.
    void upgradeSplitsTextsIndexedWhole()
    {
        const QString tail = QStringLiteral("\u00e9").repeated(400);
        {
            const FirebaseFirestore store = open(*database_);
            for (const QString &id : { QStringLiteral("a"), QStringLiteral("b") })
                wait(store.doc(QStringLiteral("t/") + id).set({ { QStringLiteral("text"), id + tail } }));
        }
        // Back to the first schema's form, as an older server left it.
        database_->execute(QStringLiteral("DROP INDEX fields_by_value"));
        database_->execute(QStringLiteral("UPDATE fields SET txt = txt || txt_rest"));
        database_->execute(QStringLiteral("ALTER TABLE fields DROP COLUMN txt_rest, DROP COLUMN txt_hash"));
        database_->execute(
            QStringLiteral("CREATE INDEX fields_by_value ON fields(parent, field, rank, num, txt, name)"));
        database_->execute(
            QStringLiteral("DELETE FROM schema_migrations WHERE part = 'documents' AND version = 2"));

        const FirebaseFirestore upgraded = open(*database_);
        QCOMPARE(database_->execute(QStringLiteral("SELECT max(char_length(txt)) FROM fields")),
            QString::number(IndexedText::kIndexedTextLength));
        const QuerySnapshot found = wait(upgraded.collection(QStringLiteral("t"))
                                             .whereEqualTo(QStringLiteral("text"), QStringLiteral("b") + tail)
                                             .get());
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.docs().first().id(), QStringLiteral("b"));
        const QuerySnapshot ordered
            = wait(upgraded.collection(QStringLiteral("t")).orderBy(QStringLiteral("text"), true).get());
        QCOMPARE(ordered.docs().first().id(), QStringLiteral("b"));
    }

    // A statement that runs past the store's time-out (here it waits for tables another session has
    // locked) is cancelled: the request fails with "deadline-exceeded" and the session serves the next.
    void aStatementPastTheTimeOutIsCancelled_data()
    {
        QTest::addColumn<int>("which");
        QTest::newRow("query") << 0;
        QTest::newRow("count") << 1;
        QTest::newRow("get") << 2;
        QTest::newRow("write") << 3;
    }
    void aStatementPastTheTimeOutIsCancelled()
    {
        QFETCH(int, which);
        const FirebaseFirestore store
            = FirestoreAccess::store(openPostgresStore(database_->conninfo(), 1, 300), false);
        const CollectionReference poems = store.collection(QStringLiteral("poems"));
        wait(poems.doc(QStringLiteral("p")).set({ { QStringLiteral("n"), 1 } }));
        const std::function<void()> calls[] = {
            [&] { QCOMPARE(wait(poems.whereEqualTo(QStringLiteral("n"), 1).get()).size(), 1); },
            [&] { QCOMPARE(wait(poems.count()), 1); },
            [&] { QVERIFY(wait(poems.doc(QStringLiteral("p")).get()).exists()); },
            [&] {
                wait(poems.doc(QStringLiteral("p")).set({ { QStringLiteral("n"), 2 } }));
            },
        };
        postgres::Connection holder(database_->conninfo());
        holder.execScript("BEGIN; LOCK TABLE documents, fields IN ACCESS EXCLUSIVE MODE");
        QCOMPARE(errorCode<FirebaseException>(calls[which]), QStringLiteral("deadline-exceeded"));
        holder.execScript("ROLLBACK");
        QCOMPARE(errorCode<FirebaseException>(calls[which]), QStringLiteral("none"));
    }

    // A listened query that runs into the time-out (it waits for the field index another session has
    // locked) holds up no other listener, and after a few such runs its listeners end with
    // "deadline-exceeded" while the others go on.
    void aSlowListenedQueryHoldsUpNoOtherListener()
    {
        const FirebaseFirestore store
            = FirestoreAccess::store(openPostgresStore(database_->conninfo(), 2, 1000), false);
        wait(store.doc(QStringLiteral("slow/a")).set({ { QStringLiteral("n"), 1 } }));
        QObject context;
        int slowSnapshots = 0;
        QString slowError;
        ListenerRegistration slow = store.collection(QStringLiteral("slow"))
                                        .whereEqualTo(QStringLiteral("n"), 1)
                                        .addSnapshotListener(
                                            &context, [&](const QuerySnapshot &) { ++slowSnapshots; },
                                            [&](const FirebaseException &e) { slowError = e.code(); });
        QList<bool> followed;
        ListenerRegistration other = store.doc(QStringLiteral("other/one"))
                                         .addSnapshotListener(&context, [&](const DocumentSnapshot &snap) {
                                             followed.append(snap.exists());
                                         });
        QTRY_COMPARE(slowSnapshots, 1);
        QTRY_COMPARE(followed, QList<bool> { false });

        postgres::Connection holder(database_->conninfo());
        holder.execScript("BEGIN; LOCK TABLE fields IN ACCESS EXCLUSIVE MODE");
        // Documents without fields are written past the lock: one in the slow query's collection,
        // then the one the other listener follows.
        wait(store.doc(QStringLiteral("slow/b")).set({}));
        wait(store.doc(QStringLiteral("other/one")).set({}));
        QTRY_COMPARE(followed, (QList<bool> { false, true }));
        // Long before the slow query's first run has timed out.
        QCOMPARE(slowError, QString());
        QTRY_COMPARE_WITH_TIMEOUT(slowError, QStringLiteral("deadline-exceeded"), 15000);
        QVERIFY(!slow.isActive());
        QVERIFY(other.isActive());
        holder.execScript("ROLLBACK");
        wait(store.doc(QStringLiteral("other/one")).remove());
        QTRY_COMPARE(followed, (QList<bool> { false, true, false }));
    }

    // A read whose requester has gone by its turn (it waited behind a read held up by a lock) is not
    // run: it fails with "cancelled", and the read before it is answered.
    void anAbandonedReadIsNotRun()
    {
        const std::shared_ptr<DocumentStore> store = openPostgresStore(database_->conninfo(), 1, 0);
        const FirebaseFirestore client = FirestoreAccess::store(store, false);
        wait(client.doc(QStringLiteral("poems/p")).set({ { QStringLiteral("n"), 1 } }));
        QuerySpec query;
        query.collection = QStringLiteral("poems");
        postgres::Connection holder(database_->conninfo());
        holder.execScript("BEGIN; LOCK TABLE documents IN ACCESS EXCLUSIVE MODE");
        QCoro::Task<QList<RawDocument>> first = store->runQuery({}, query);
        RequestContext gone;
        const auto abandoned = std::make_shared<std::atomic<bool>>(false);
        gone.abandoned = abandoned;
        QCoro::Task<QList<RawDocument>> second = store->runQuery(gone, query);
        *abandoned = true;
        holder.execScript("ROLLBACK");
        QCOMPARE(wait(std::move(first)).size(), 1);
        QCOMPARE(errorCode<FirebaseException>([&] { wait(std::move(second)); }), QStringLiteral("cancelled"));
    }

    // A read whose requester leaves while its statement runs (held up by a lock) is stopped, and its
    // session serves the next one.
    void anAbandonedRunningReadIsCancelled()
    {
        const std::shared_ptr<DocumentStore> store = openPostgresStore(database_->conninfo(), 1, 0);
        wait(FirestoreAccess::store(store, false)
                 .doc(QStringLiteral("poems/p"))
                 .set({ { QStringLiteral("n"), 1 } }));
        QuerySpec query;
        query.collection = QStringLiteral("poems");
        postgres::Connection holder(database_->conninfo());
        holder.execScript("BEGIN; LOCK TABLE documents IN ACCESS EXCLUSIVE MODE");
        RequestContext leaving;
        const auto abandoned = std::make_shared<std::atomic<bool>>(false);
        leaving.abandoned = abandoned;
        QCoro::Task<QList<RawDocument>> read = store->runQuery(leaving, query);
        QTRY_COMPARE(
            database_->execute(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE datname = "
                                              "current_database() AND wait_event_type = 'Lock'")),
            QStringLiteral("1"));
        *abandoned = true;
        QCOMPARE(errorCode<FirebaseException>([&] { wait(std::move(read), 10000); }),
            QStringLiteral("deadline-exceeded"));
        holder.execScript("ROLLBACK");
        QCOMPARE(wait(store->runQuery({}, query)).size(), 1);
    }

    void unreachableDatabaseIsUnavailable()
    {
        QCOMPARE(errorCode<FirebaseException>([] {
            openPostgresStore(QStringLiteral("host=127.0.0.1 port=1 dbname=none connect_timeout=2"));
        }),
            QStringLiteral("unavailable"));
    }

    // Two instances with several sessions each, many writes in flight: every increment counts.
    void concurrentIncrementsOnTwoInstancesAddUp()
    {
        const FirebaseFirestore a = open(*database_, 4);
        const FirebaseFirestore b = open(*database_, 4);
        QCoro::Task<void> first = incrementMany(a, 300);
        QCoro::Task<void> second = incrementMany(b, 300);
        wait(std::move(first));
        wait(std::move(second));
        QCOMPARE(
            wait(a.doc(QStringLiteral("counters/shared")).get()).get(QStringLiteral("value")).toLongLong(),
            600);
    }

    void writeOnOneInstanceReachesListenersOfAnother()
    {
        const FirebaseFirestore writer = open(*database_);
        const FirebaseFirestore reader = open(*database_);
        QStringList seen;
        QObject context;
        ListenerRegistration reg = reader.collection(QStringLiteral("posts"))
                                       .orderBy(QStringLiteral("at"), true)
                                       .addSnapshotListener(&context, [&](const QuerySnapshot &snap) {
                                           seen.clear();
                                           for (const DocumentSnapshot &doc : snap.docs())
                                               seen.append(doc.id());
                                       });
        QTRY_VERIFY(reg.isActive());
        for (int i = 0; i < 3; ++i)
            wait(writer.doc(QStringLiteral("posts/p%1").arg(i)).set({ { QStringLiteral("at"), i } }));
        QTRY_COMPARE_WITH_TIMEOUT(
            seen, (QStringList { QStringLiteral("p2"), QStringLiteral("p1"), QStringLiteral("p0") }), 5000);
        wait(writer.doc(QStringLiteral("posts/p1")).remove());
        QTRY_COMPARE_WITH_TIMEOUT(seen, (QStringList { QStringLiteral("p2"), QStringLiteral("p0") }), 5000);
    }

    // A write committed by an instance that was stopped before its notification went out (as by a
    // kill): the other instances' listeners catch up once they see it gone.
    void changeWithoutNotificationArrivesOnceItsWriterIsGone()
    {
        FirebaseFirestore writer = open(*database_, 2);
        const FirebaseFirestore reader = open(*database_, 2);
        wait(writer.doc(QStringLiteral("c/model")).set({ { QStringLiteral("n"), 7 } }));
        qint64 shown = -1;
        QObject context;
        ListenerRegistration reg
            = reader.doc(QStringLiteral("c/one"))
                  .addSnapshotListener(&context, [&](const DocumentSnapshot &snap) {
                      shown = snap.exists() ? snap.get(QStringLiteral("n")).toLongLong() : 0;
                  });
        QTRY_COMPARE(shown, 0);
        // The committed document, without its notification.
        database_->execute(QStringLiteral("INSERT INTO documents(path, parent, name, data, update_time) "
                                          "SELECT 'c/one', parent, 'one', data, update_time FROM documents "
                                          "WHERE path = 'c/model'"));
        // The reader looks for gone peers twice, sees the writer live both times, and shows nothing new.
        QVERIFY(waitForPeerLook());
        QVERIFY(waitForPeerLook());
        QCOMPARE(shown, 0);
        writer = FirebaseFirestore();
        QTRY_COMPARE_WITH_TIMEOUT(shown, 7, 5000);
        QVERIFY(reg.isActive());
    }

    // The database ends the store's session (as a restart does): the next request fails with
    // "unavailable", later ones work again, and a listener resumes with what was written meanwhile.
    void lostConnectionRecovers()
    {
        const FirebaseFirestore store = open(*database_);
        const FirebaseFirestore other = open(*database_);
        qint64 shown = -1;
        QObject context;
        ListenerRegistration reg = store.doc(QStringLiteral("c/one"))
                                       .addSnapshotListener(&context, [&](const DocumentSnapshot &snap) {
                                           shown = snap.get(QStringLiteral("n")).toLongLong();
                                       });
        wait(other.doc(QStringLiteral("c/one")).set({ { QStringLiteral("n"), 1 } }));
        QTRY_COMPARE(shown, 1);
        // Every session of the database ends; "other" reconnects too.
        database_->execute(QStringLiteral("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity "
                                          "WHERE datname = current_database() AND pid <> pg_backend_pid()"));
        QString code = errorCode<FirebaseException>([&] { wait(store.doc(QStringLiteral("c/two")).get()); });
        QVERIFY2(code == QLatin1String("unavailable") || code == QLatin1String("none"), qPrintable(code));
        QTRY_COMPARE(errorCode<FirebaseException>([&] {
            wait(other.doc(QStringLiteral("c/one")).set({ { QStringLiteral("n"), 2 } }));
        }),
            QStringLiteral("none"));
        QTRY_COMPARE_WITH_TIMEOUT(shown, 2, 10000);
        QVERIFY(reg.isActive());
    }
};

QTEST_GUILESS_MAIN(PostgresStoreTest)
#include "postgres_store_test.moc"
