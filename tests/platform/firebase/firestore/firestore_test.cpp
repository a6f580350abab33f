// The embedded document store against real SQLite files: typed values, writes, queries with order,
// limit, cursor and count, live snapshots, bad input, access rule and triggers, and the cases that
// need a second process (killed writer, concurrent increments, cross-process live queries).
#include "../wait_task.h"
#include "firebase/firebase_app.h"
#include "firebase/firestore.h"
#include "firebase/storage.h"
#include "firebase/store_hooks.h"

#include <QEventLoop>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <qcoro/qcorotask.h>

#include <csignal>
#include <functional>

using namespace norvind::firebase;
using norvind::firebase::testing::await;
using norvind::firebase::testing::errorCode;

namespace {

class FixedIdentity : public IdentityProvider {
public:
    std::optional<CallerIdentity> caller;
    std::optional<CallerIdentity> currentCaller() const override { return caller; }
};

QStringList ids(const QuerySnapshot &snapshot)
{
    QStringList out;
    for (const DocumentSnapshot &doc : snapshot.docs())
        out.append(doc.id());
    return out;
}

} // namespace

class FirestoreTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> dir_;
    FirebaseFirestore store_;

private Q_SLOTS:
    void init()
    {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        store_ = FirebaseFirestore::openEmbedded(dir_->path());
    }
    void cleanup()
    {
        setIdentityProvider(nullptr);
        store_ = {};
        dir_.reset();
    }

    void valuesKeepTheirTypes()
    {
        const QDateTime when = QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC);
        const QVariantMap nested { { QStringLiteral("$weird"), 1 }, { QStringLiteral("x"), 2.0 } };
        const QVariantMap data {
            { QStringLiteral("int"), 7 },
            { QStringLiteral("big"), qint64(9007199254740993) },
            { QStringLiteral("double"), 7.0 },
            { QStringLiteral("text"), QStringLiteral("Нохчийн мотт") },
            { QStringLiteral("yes"), true },
            { QStringLiteral("nothing"), QVariant::fromValue(nullptr) },
            { QStringLiteral("when"), when },
            { QStringLiteral("list"), QStringList { QStringLiteral("a"), QStringLiteral("b") } },
            { QStringLiteral("map"), nested },
        };
        const DocumentReference ref = store_.doc(QStringLiteral("things/one"));
        await(ref.set(data));
        // A fresh handle on another connection reads what was stored, not a cached copy.
        const DocumentSnapshot snap = await(ref.get());
        QVERIFY(snap.exists());
        QCOMPARE(snap.get(QStringLiteral("int")).typeId(), QMetaType::LongLong);
        QCOMPARE(snap.get(QStringLiteral("int")).toLongLong(), 7);
        QCOMPARE(snap.get(QStringLiteral("big")).toLongLong(), qint64(9007199254740993));
        QCOMPARE(snap.get(QStringLiteral("double")).typeId(), QMetaType::Double);
        QCOMPARE(snap.get(QStringLiteral("text")).toString(), QStringLiteral("Нохчийн мотт"));
        QCOMPARE(snap.get(QStringLiteral("yes")).toBool(), true);
        QVERIFY(snap.contains(QStringLiteral("nothing")));
        QVERIFY(snap.get(QStringLiteral("nothing")).isNull());
        QCOMPARE(snap.get(QStringLiteral("when")).toDateTime(), when);
        QCOMPARE(snap.get(QStringLiteral("list")).toList(),
            (QVariantList { QStringLiteral("a"), QStringLiteral("b") }));
        const QVariantMap map = snap.get(QStringLiteral("map")).toMap();
        QCOMPARE(map.value(QStringLiteral("$weird")).toLongLong(), 1);
        QCOMPARE(map.value(QStringLiteral("x")).typeId(), QMetaType::Double);
        QVERIFY(!snap.contains(QStringLiteral("absent")));
        QVERIFY(!await(store_.doc(QStringLiteral("things/none")).get()).exists());
    }

    void writesFollowTheirKind()
    {
        const DocumentReference ref = store_.doc(QStringLiteral("users/a@b.c"));
        QCOMPARE(errorCode([&] {
            await(ref.update({ { QStringLiteral("x"), 1 } }));
        }),
            QStringLiteral("not-found"));
        await(ref.create({ { QStringLiteral("x"), 1 },
            { QStringLiteral("m"), QVariantMap { { QStringLiteral("a"), 1 } } } }));
        QCOMPARE(errorCode([&] {
            await(ref.create({ { QStringLiteral("x"), 2 } }));
        }),
            QStringLiteral("already-exists"));
        await(ref.set({ { QStringLiteral("y"), 2 },
                          { QStringLiteral("m"), QVariantMap { { QStringLiteral("b"), 2 } } } },
            SetOptions { true }));
        DocumentSnapshot snap = await(ref.get());
        QCOMPARE(snap.get(QStringLiteral("x")).toLongLong(), 1);
        QCOMPARE(snap.get(QStringLiteral("y")).toLongLong(), 2);
        QCOMPARE(snap.get(QStringLiteral("m")).toMap().size(), 2); // merged deeply
        await(ref.update({ { QStringLiteral("x"), FieldValue::deleteField() },
            { QStringLiteral("n"), FieldValue::increment(qint64(5)) },
            { QStringLiteral("at"), FieldValue::serverTimestamp() },
            { QStringLiteral("ids"),
                FieldValue::arrayUnion({ QStringLiteral("1"), QStringLiteral("2") }) } }));
        await(ref.update({ { QStringLiteral("n"), FieldValue::increment(qint64(-1)) },
            { QStringLiteral("ids"), FieldValue::arrayRemove({ QStringLiteral("1") }) } }));
        snap = await(ref.get());
        QVERIFY(!snap.contains(QStringLiteral("x")));
        QCOMPARE(snap.get(QStringLiteral("n")).toLongLong(), 4);
        QCOMPARE(snap.get(QStringLiteral("at")).typeId(), QMetaType::QDateTime);
        QVERIFY(
            qAbs(snap.get(QStringLiteral("at")).toDateTime().secsTo(QDateTime::currentDateTimeUtc())) < 60);
        QCOMPARE(snap.get(QStringLiteral("ids")).toList(), QVariantList { QStringLiteral("2") });
        await(ref.set({ { QStringLiteral("only"), true } }));
        QCOMPARE(await(ref.get()).data().keys(), QStringList { QStringLiteral("only") });
        await(ref.remove());
        QVERIFY(!await(ref.get()).exists());
        await(ref.remove()); // deleting a missing document is no error

        const DocumentReference added
            = await(store_.collection(QStringLiteral("posts")).add({ { QStringLiteral("a"), 1 } }));
        QCOMPARE(added.id().size(), 20);
        QCOMPARE(added.parent().path(), QStringLiteral("posts"));
        QVERIFY(await(added.get()).exists());
        // Sub-collections are separate collections.
        await(added.collection(QStringLiteral("answers"))
                  .doc(QStringLiteral("c1"))
                  .set({ { QStringLiteral("t"), 1 } }));
        QCOMPARE(await(store_.collection(QStringLiteral("posts")).get()).size(), 1);
        QCOMPARE(await(added.collection(QStringLiteral("answers")).get()).size(), 1);
    }

    void queriesFilterOrderLimitAndPage()
    {
        const CollectionReference poems = store_.collection(QStringLiteral("poems"));
        for (int i = 0; i < 30; ++i)
            await(poems.doc(QStringLiteral("p%1").arg(i, 2, 10, QLatin1Char('0')))
                      .set({ { QStringLiteral("isApproved"), i % 3 != 0 }, { QStringLiteral("likes"), i % 5 },
                          { QStringLiteral("date"),
                              QDateTime::fromMSecsSinceEpoch(1000000 + i * 1000, Qt::UTC) } }));
        await(poems.doc(QStringLiteral("noDate")).set({ { QStringLiteral("isApproved"), true } }));

        // Newest first, approved only, 14 a page, continued behind the last document.
        const Query approved = poems.whereEqualTo(QStringLiteral("isApproved"), true)
                                   .orderBy(QStringLiteral("date"), true)
                                   .limit(14);
        QStringList all;
        std::optional<DocumentSnapshot> last;
        for (int page = 0; page < 3; ++page) {
            const QuerySnapshot snap = await((last ? approved.startAfterDocument(*last) : approved).get());
            all += ids(snap);
            if (!snap.empty())
                last = snap.docs().last();
        }
        QCOMPARE(all.size(), 20); // the document without "date" is not in an order by "date"
        QCOMPARE(all.first(), QStringLiteral("p29"));
        QCOMPARE(all.last(), QStringLiteral("p01"));
        for (const QString &id : std::as_const(all))
            QVERIFY(id.mid(1).toInt() % 3 != 0);

        QCOMPARE(await(poems.whereEqualTo(QStringLiteral("isApproved"), false).count()), 10);
        QCOMPARE(await(poems.whereEqualTo(QStringLiteral("isApproved"), true).count()), 21);
        QCOMPARE(await(poems.count()), 31);
        // Two equality filters, no order: by document id.
        const QuerySnapshot both = await(poems.whereEqualTo(QStringLiteral("isApproved"), true)
                                             .whereEqualTo(QStringLiteral("likes"), 4)
                                             .get());
        QCOMPARE(ids(both),
            (QStringList { QStringLiteral("p04"), QStringLiteral("p14"), QStringLiteral("p19"),
                QStringLiteral("p29") }));
        // Descending by likes, ties by id descending; a true boolean filter does not match 1.
        const QuerySnapshot byLikes = await(poems.orderBy(QStringLiteral("likes"), true).limit(3).get());
        QCOMPARE(ids(byLikes),
            (QStringList { QStringLiteral("p29"), QStringLiteral("p24"), QStringLiteral("p19") }));
        QCOMPARE(await(poems.whereEqualTo(QStringLiteral("likes"), true).count()), 0);
        QCOMPARE(await(poems.whereEqualTo(QStringLiteral("likes"), 1.0).count()), 6);
        // Ascending with a cursor.
        const Query oldest = poems.orderBy(QStringLiteral("date")).limit(2);
        const QuerySnapshot first = await(oldest.get());
        QCOMPARE(ids(first), (QStringList { QStringLiteral("p00"), QStringLiteral("p01") }));
        QCOMPARE(ids(await(oldest.startAfterDocument(first.docs().last()).get())),
            (QStringList { QStringLiteral("p02"), QStringLiteral("p03") }));
        QVERIFY(oldest == poems.orderBy(QStringLiteral("date")).limit(2));
        QVERIFY(!(oldest == poems.orderBy(QStringLiteral("date")).limit(3)));
    }

    void liveQueriesFollowEveryChange()
    {
        const CollectionReference posts = store_.collection(QStringLiteral("questions/chechen/hattarsh"));
        await(posts.doc(QStringLiteral("a"))
                  .set({ { QStringLiteral("createdAt"), 1 }, { QStringLiteral("likes"), 0 } }));
        QList<QStringList> seen;
        QList<qint64> likes;
        QObject context;
        ListenerRegistration reg
            = posts.orderBy(QStringLiteral("createdAt"), true)
                  .limit(2)
                  .addSnapshotListener(&context, [&](const QuerySnapshot &snap) {
                      seen.append(ids(snap));
                      likes.append(
                          snap.empty() ? -1 : snap.docs().first().get(QStringLiteral("likes")).toLongLong());
                  });
        QTRY_COMPARE(seen.size(), 1);
        QCOMPARE(seen.last(), QStringList { QStringLiteral("a") });
        // Without a context object the listener is told too.
        int unguarded = 0;
        ListenerRegistration plain
            = posts.addSnapshotListener(nullptr, [&](const QuerySnapshot &) { ++unguarded; });
        QTRY_COMPARE(unguarded, 1);
        await(posts.doc(QStringLiteral("b"))
                  .set({ { QStringLiteral("createdAt"), 2 }, { QStringLiteral("likes"), 0 } }));
        QTRY_COMPARE(seen.size(), 2);
        QCOMPARE(seen.last(), (QStringList { QStringLiteral("b"), QStringLiteral("a") }));
        await(posts.doc(QStringLiteral("b"))
                  .update({ { QStringLiteral("likes"), FieldValue::increment(qint64(1)) } }));
        QTRY_COMPARE(seen.size(), 3);
        QCOMPARE(likes.last(), 1);
        // A write outside the result's window changes nothing it shows: no snapshot.
        await(posts.doc(QStringLiteral("z")).set({ { QStringLiteral("createdAt"), 0 } }));
        await(posts.doc(QStringLiteral("b")).remove());
        QTRY_COMPARE(seen.size(), 4);
        QCOMPARE(seen.last(), (QStringList { QStringLiteral("a"), QStringLiteral("z") }));

        QList<DocumentSnapshot> docs;
        ListenerRegistration docReg
            = posts.doc(QStringLiteral("a")).addSnapshotListener(&context, [&](const DocumentSnapshot &snap) {
                  docs.append(snap);
              });
        QTRY_COMPARE(docs.size(), 1);
        QVERIFY(docs.last().exists());
        await(posts.doc(QStringLiteral("a")).remove());
        QTRY_COMPARE(docs.size(), 2);
        QVERIFY(!docs.last().exists());
        QTRY_COMPARE(seen.size(), 5);
        QCOMPARE(seen.last(), QStringList { QStringLiteral("z") });

        reg.remove();
        QVERIFY(!reg.isActive());
        await(posts.doc(QStringLiteral("c")).set({ { QStringLiteral("createdAt"), 9 } }));
        QTest::qWait(100);
        QCOMPARE(seen.size(), 5); // the removal of "a" came before; nothing after remove()
    }

    void badInputIsRefused_data()
    {
        QTest::addColumn<int>("which");
        QTest::newRow("empty path") << 0;
        QTest::newRow("double slash") << 1;
        QTest::newRow("leading slash") << 2;
        QTest::newRow("dot-dot segment") << 3;
        QTest::newRow("collection path for a document") << 4;
        QTest::newRow("field name with a dot") << 5;
        QTest::newRow("field name with a slash") << 6;
        QTest::newRow("nested field name with a dot") << 7;
        QTest::newRow("text that is not valid Unicode") << 8;
        QTest::newRow("document over 1 MiB") << 9;
        QTest::newRow("unsupported value type") << 10;
        QTest::newRow("deleteField in a plain set") << 11;
        QTest::newRow("not a finite number") << 12;
        QTest::newRow("reserved segment") << 13;
        QTest::newRow("empty field name") << 14;
        QTest::newRow("zero limit") << 15;
    }
    void badInputIsRefused()
    {
        QFETCH(int, which);
        const DocumentReference good = store_.doc(QStringLiteral("c/d"));
        await(good.set({ { QStringLiteral("keep"), 1 } }));
        const QString loneSurrogate = QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b");
        const std::function<void()> calls[] = {
            [&] { await(store_.doc(QString()).get()); },
            [&] { await(store_.doc(QStringLiteral("c//d")).set({})); },
            [&] { await(store_.doc(QStringLiteral("/c/d")).set({})); },
            [&] { await(store_.doc(QStringLiteral("c/../d")).set({})); },
            [&] { await(store_.doc(QStringLiteral("c")).set({})); },
            [&] {
                await(good.set({ { QStringLiteral("a.b"), 1 } }));
            },
            [&] {
                await(good.update({ { QStringLiteral("a/b"), 1 } }));
            },
            [&] {
                await(good.set({ { QStringLiteral("m"), QVariantMap { { QStringLiteral("x.y"), 1 } } } }));
            },
            [&] {
                await(good.set({ { QStringLiteral("t"), loneSurrogate } }));
            },
            [&] {
                await(good.set({ { QStringLiteral("big"), QString(1100 * 1024, QLatin1Char('x')) } }));
            },
            [&] {
                await(good.set({ { QStringLiteral("size"), QSize(1, 2) } }));
            },
            [&] {
                await(good.set({ { QStringLiteral("keep"), FieldValue::deleteField() } }));
            },
            [&] {
                await(good.set({ { QStringLiteral("n"), qQNaN() } }));
            },
            [&] {
                await(store_.doc(QStringLiteral("__secret__/x")).set({ { QStringLiteral("a"), 1 } }));
            },
            [&] {
                await(good.set({ { QString(), 1 } }));
            },
            [&] { await(store_.collection(QStringLiteral("c")).limit(0).get()); },
        };
        QCOMPARE(errorCode(calls[which]), QStringLiteral("invalid-argument"));
        const DocumentSnapshot after = await(good.get());
        QCOMPARE(after.data(), (QVariantMap { { QStringLiteral("keep"), qint64(1) } }));
        QCOMPARE(await(store_.collection(QStringLiteral("c")).count()), 1);
    }

    void accessRuleDecidesForClientsOnly()
    {
        FixedIdentity identity;
        setIdentityProvider(&identity);
        QList<AccessRequest> requests;
        setAccessRule(store_, [&](const AccessRequest &request) {
            requests.append(request);
            return request.caller && request.caller->isAdmin();
        });
        const DocumentReference ref = store_.doc(QStringLiteral("cleanings/x"));
        QCOMPARE(errorCode([&] {
            await(ref.set({ { QStringLiteral("a"), 1 } }));
        }),
            QStringLiteral("permission-denied"));
        QCOMPARE(requests.last().kind, AccessRequest::Kind::Create);
        QVERIFY(!requests.last().caller);
        await(store_.admin().doc(ref.path()).set({ { QStringLiteral("a"), 1 } })); // backend bypasses
        identity.caller = CallerIdentity { QStringLiteral("u1"), QStringLiteral("u@x.y"), true,
            QStringLiteral("U"), { { QStringLiteral("role"), QStringLiteral("user") } } };
        QCOMPARE(errorCode([&] {
            await(ref.update({ { QStringLiteral("a"), 2 } }));
        }),
            QStringLiteral("permission-denied"));
        QCOMPARE(requests.last().kind, AccessRequest::Kind::Update);
        QCOMPARE(requests.last().caller->email, QStringLiteral("u@x.y"));
        QCOMPARE(requests.last().changedFields(), QStringList { QStringLiteral("a") });
        QCOMPARE(errorCode([&] {
            await(store_.collection(QStringLiteral("cleanings"))
                      .whereEqualTo(QStringLiteral("isReviewed"), false)
                      .get());
        }),
            QStringLiteral("permission-denied"));
        QCOMPARE(requests.last().kind, AccessRequest::Kind::List);
        QCOMPARE(requests.last().filters.size(), 1);
        QString listenError;
        QObject context;
        ListenerRegistration reg = store_.collection(QStringLiteral("cleanings"))
                                       .addSnapshotListener(
                                           &context, [](const QuerySnapshot &) {},
                                           [&](const FirebaseException &e) { listenError = e.code(); });
        QTRY_COMPARE(listenError, QStringLiteral("permission-denied"));
        identity.caller->claims.insert(QStringLiteral("role"), QStringLiteral("admin"));
        await(ref.update({ { QStringLiteral("a"), 3 } }));
        QCOMPARE(await(ref.get()).get(QStringLiteral("a")).toLongLong(), 3);
    }

    // A listener allowed when it started may not be shown a document that the rule refuses to its
    // caller later: listening ends with the refusal instead.
    void listenersRecheckChangedDocuments_data()
    {
        QTest::addColumn<bool>("isQuery");
        QTest::newRow("document") << false;
        QTest::newRow("query") << true;
    }
    void listenersRecheckChangedDocuments()
    {
        QFETCH(bool, isQuery);
        FixedIdentity identity;
        identity.caller
            = CallerIdentity { QStringLiteral("u1"), QStringLiteral("u@x.y"), true, QStringLiteral("U"), {} };
        setIdentityProvider(&identity);
        // Reads of a document are allowed while it holds no secret.
        setAccessRule(store_, [](const AccessRequest &request) {
            return request.kind == AccessRequest::Kind::List
                || (request.kind == AccessRequest::Kind::Get
                    && !request.resource.contains(QStringLiteral("secret")));
        });
        QStringList shown;
        QString error;
        QObject context;
        const auto onError = [&](const FirebaseException &e) { error = e.code(); };
        const CollectionReference poems = store_.collection(QStringLiteral("poems"));
        ListenerRegistration reg = isQuery
            ? poems.addSnapshotListener(
                &context,
                [&](const QuerySnapshot &snap) {
                    for (const DocumentSnapshot &doc : snap.docs())
                        shown.append(doc.data().value(QStringLiteral("text")).toString());
                },
                onError)
            : poems.doc(QStringLiteral("p"))
                  .addSnapshotListener(
                      &context,
                      [&](const DocumentSnapshot &snap) {
                          shown.append(snap.data().value(QStringLiteral("text")).toString());
                      },
                      onError);
        const DocumentReference doc = store_.admin().doc(QStringLiteral("poems/p"));
        await(doc.set({ { QStringLiteral("text"), QStringLiteral("open") } }));
        QTRY_VERIFY(shown.contains(QStringLiteral("open")));
        await(doc.set(
            { { QStringLiteral("text"), QStringLiteral("hidden") }, { QStringLiteral("secret"), true } }));
        QTRY_COMPARE(error, QStringLiteral("permission-denied"));
        QVERIFY(!shown.contains(QStringLiteral("hidden")));
        QVERIFY(!reg.isActive());
    }

    void triggersRunAfterWrites()
    {
        QList<WriteEvent> events;
        addTrigger(store_, QStringLiteral("questions/{lang}/hattarsh/{postId}/answers/{commentId}"),
            [&](WriteEvent event) -> QCoro::Task<void> {
                events.append(event);
                // A trigger writes with the backend's rights.
                const QString post = QString::fromLatin1("questions/%1/hattarsh/%2")
                                         .arg(event.params.value(QString::fromLatin1("lang")),
                                             event.params.value(QString::fromLatin1("postId")));
                QVariantMap change;
                change.insert(QString::fromLatin1("nbComments"),
                    FieldValue::increment(qint64(event.isCreate() ? 1 : -1)));
                QCoro::Task<void> write = store_.admin().doc(post).set(change, SetOptions { true });
                co_await write;
            });
        const CollectionReference answers
            = store_.collection(QStringLiteral("questions/chechen/hattarsh/p1/answers"));
        const DocumentReference c1
            = await(answers.add({ { QStringLiteral("content"), QStringLiteral("hi") } }));
        await(answers.add({ { QStringLiteral("content"), QStringLiteral("ho") } }));
        await(c1.remove());
        await(waitForTriggers(store_));
        QCOMPARE(events.size(), 3);
        QVERIFY(events.at(0).isCreate());
        QCOMPARE(events.at(0).params.value(QStringLiteral("commentId")), c1.id());
        QVERIFY(events.at(2).isDelete());
        QCOMPARE(await(store_.doc(QStringLiteral("questions/chechen/hattarsh/p1")).get())
                     .get(QStringLiteral("nbComments"))
                     .toLongLong(),
            1);
    }

    void killedWriterLeavesNoTornDocument()
    {
        for (int round = 0; round < 3; ++round) {
            QProcess writer;
            writer.start(
                QStringLiteral(FIRESTORE_TEST_HELPER), { QStringLiteral("write-loop"), dir_->path() });
            QVERIFY(writer.waitForStarted());
            QVERIFY(writer.waitForReadyRead(20000));
            QTest::qWait(30 + round * 40);
            ::kill(pid_t(writer.processId()), SIGKILL);
            QVERIFY(writer.waitForFinished());
            const FirebaseFirestore reopened = store_;
            const QuerySnapshot docs = await(reopened.collection(QStringLiteral("torn")).get());
            QVERIFY(docs.size() >= 1);
            for (const DocumentSnapshot &doc : docs.docs()) {
                const qint64 stamp = doc.get(QStringLiteral("f0")).toLongLong();
                for (int f = 1; f < 20; ++f)
                    QCOMPARE(doc.get(QStringLiteral("f%1").arg(f)).toLongLong(), stamp);
                QVERIFY(doc.get(QStringLiteral("padding")).toString().endsWith(QString::number(stamp)));
                // The query index agrees with the document.
                QCOMPARE(await(reopened.collection(QStringLiteral("torn"))
                                   .whereEqualTo(QStringLiteral("f7"), stamp)
                                   .whereEqualTo(QStringLiteral("f19"), stamp)
                                   .count()),
                    1);
            }
        }
    }

    void incrementsFromTwoProcessesAddUp()
    {
        QProcess a;
        QProcess b;
        for (QProcess *p : { &a, &b })
            p->start(QStringLiteral(FIRESTORE_TEST_HELPER),
                { QStringLiteral("increment"), dir_->path(), QStringLiteral("1000") });
        for (QProcess *p : { &a, &b }) {
            QVERIFY(p->waitForFinished(50000));
            QCOMPARE(p->exitCode(), 0);
        }
        QCOMPARE(await(store_.doc(QStringLiteral("counters/shared")).get())
                     .get(QStringLiteral("value"))
                     .toLongLong(),
            2000);
    }

    void liveQueriesSeeTheOtherProcess()
    {
        QProcess echo;
        echo.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        echo.start(QStringLiteral(FIRESTORE_TEST_HELPER),
            { QStringLiteral("echo"), dir_->path(), QStringLiteral("3") });
        QVERIFY(echo.waitForReadyRead(20000));
        QStringList pongs;
        QObject context;
        ListenerRegistration reg
            = store_.collection(QStringLiteral("pong"))
                  .addSnapshotListener(&context, [&](const QuerySnapshot &snap) { pongs = ids(snap); });
        for (int i = 0; i < 3; ++i)
            await(store_.doc(QStringLiteral("ping/m%1").arg(i)).set({ { QStringLiteral("n"), i } }));
        // The helper's live query saw this process's writes; this live query sees the helper's.
        QTRY_COMPARE_WITH_TIMEOUT(
            pongs, (QStringList { QStringLiteral("m0"), QStringLiteral("m1"), QStringLiteral("m2") }), 20000);
        if (echo.state() != QProcess::NotRunning)
            QVERIFY(echo.waitForFinished(20000));
        QCOMPARE(echo.exitStatus(), QProcess::NormalExit);
        QCOMPARE(echo.exitCode(), 0);
    }

    void defaultAppSelectsTheEmbeddedServices()
    {
        QCOMPARE(errorCode([] { FirebaseFirestore::instance(); }), QStringLiteral("unavailable"));
        FirebaseApp::setDataFolderOverride(dir_->path());
        FirebaseOptions options;
        options.projectId = QStringLiteral("norvind-test");
        options.databaseURL = QStringLiteral("file:documents.sqlite3");
        options.storageBucket = QStringLiteral("file:storage");
        QCOMPARE(QCoro::waitFor(FirebaseApp::initializeApp(options))->dataFolder(), dir_->path());
        const FirebaseFirestore store = FirebaseFirestore::instance();
        await(store.doc(QStringLiteral("a/b")).set({ { QStringLiteral("x"), 1 } }));
        // The same database as a handle opened on the folder.
        QCOMPARE(await(store_.doc(QStringLiteral("a/b")).get()).get(QStringLiteral("x")).toLongLong(), 1);
        QVERIFY(QFile::exists(dir_->filePath(QStringLiteral("documents.sqlite3"))));
        const QUrl missing = [] {
            try {
                return await(FirebaseStorage::instance().ref(QStringLiteral("poems/x")).getDownloadURL());
            } catch (const FirebaseException &) {
                return QUrl();
            }
        }();
        QVERIFY(missing.isEmpty());
    }
};

QTEST_GUILESS_MAIN(FirestoreTest)
#include "firestore_test.moc"
