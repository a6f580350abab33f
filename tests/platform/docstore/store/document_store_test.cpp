// The document store on the engine of the run (an SQLite file, or a PostgreSQL database): typed
// values, writes, batches, queries with order, limit, cursor and count, live snapshots, bad input,
// access rule and triggers, and the cases that need a second process (killed writer, concurrent
// increments, cross-process live queries, trigger work and counters after kills).
#include "docstore/embedded_firestore.h"
#include "docstore/postgres/postgres_connection.h"
#include "firebase/firebase_app.h"
#include "firebase/firestore.h"
#include "firebase/storage.h"
#include "firebase/store_hooks.h"
#include "firebase/write_batch.h"
#include "support/fixed_identity.h"
#include "support/test_store.h"
#include "support/wait_task.h"

#include <QEventLoop>
#include <QMutex>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <memory>
#include <vector>

using namespace norvind::firebase;
using namespace norvind::docstore;
using norvind::testing::errorCode;
using norvind::testing::FixedIdentity;
using norvind::testing::TestStore;
using norvind::testing::wait;

namespace {

// Letters drawn from a fixed seed: a text no engine can shrink by compressing it.
QString randomLetters(int count, quint32 seed)
{
    // A fixed seed gives the same sequence on every run, so each text, and the longest path built
    // from it, is the same from run to run. bounded(26) yields 0 to 25, so only the letters a to z
    // appear.
    QRandomGenerator random(seed);
    QString out;
    for (int i = 0; i < count; ++i)
        out.append(QChar(char16_t(u'a' + random.bounded(26))));
    return out;
}

// A document path of exactly the stores' longest (2048 bytes).
QString longestPath()
{
    // The path has 2 + 1000 + 3 + 1043 = 2048 characters. All of them are ASCII, so it is also
    // 2048 UTF-8 bytes. Its four segments (collection "p", a document, collection "c", a document)
    // name a document, and the two different seeds keep the two ids apart.
    return QStringLiteral("p/") + randomLetters(1000, 1) + QStringLiteral("/c/") + randomLetters(1043, 2);
}

// The query with one equality filter per field f0, f1, ... (value i for field fi).
Query filteredOnEach(Query query, int fields)
{
    // The query is taken by value and replaced on each pass, so the caller's query stays
    // unchanged. For fields = 3 the result adds f0 == 0, f1 == 1 and f2 == 2.
    for (int i = 0; i < fields; ++i)
        query = query.whereEqualTo(QStringLiteral("f%1").arg(i), i);
    return query;
}

// Collects the ids in the order the snapshot lists them, so comparisons of the result also check
// its order.
QStringList ids(const QuerySnapshot &snapshot)
{
    QStringList out;
    for (const DocumentSnapshot &doc : snapshot.docs())
        out.append(doc.id());
    return out;
}

} // namespace

// Each private slot is a test run by QtTest. init and cleanup run around every one of them, so
// each test starts on a store of its own, on the engine chosen for the run.
class DocumentStoreTest : public QObject {
    Q_OBJECT

private:
    // Owns what backs the store for one test (its folder or database). It is created in init and
    // destroyed in cleanup.
    std::unique_ptr<TestStore> test_;
    // A client handle on test_'s store. The tests use admin() on it when they must write past the
    // access rule.
    FirebaseFirestore store_;

    // Starts the helper program on this test's store.
    void startHelper(QProcess &process, const QStringList &arguments)
    {
        // The helper gets the same environment as this test, so it reaches the same engine and
        // store.
        process.setProcessEnvironment(test_->environment());
        // The mode comes first, then the store's location, then the remaining arguments. For
        // example { "increment", "1000" } becomes "increment", location, "1000". The list must not
        // be empty.
        process.start(QStringLiteral(DOCUMENT_STORE_TEST_HELPER),
            QStringList { arguments.first(), test_->location() } + arguments.mid(1));
    }

    // Waits until a writing helper has reported so many writes (a line each).
    static bool waitForWrites(QProcess &writer, int writes)
    {
        int reported = 0;
        // qWaitFor keeps handling events while it polls, for up to 30 seconds. It returns false on
        // timeout, and the callers QVERIFY that result.
        return QTest::qWaitFor(
            [&] {
                // Each read drains the output buffered so far, so the count has to accumulate over
                // polls. A line is counted only once its newline has arrived.
                reported += int(writer.readAllStandardOutput().count('\n'));
                return reported >= writes;
            },
            30000);
    }

private Q_SLOTS:
    // Runs before every test, so no test sees documents, rules or triggers left by another.
    void init()
    {
        test_ = TestStore::create();
        store_ = test_->store();
    }
    void cleanup()
    {
        // Runs in this order: the identity provider that some tests set to a local FixedIdentity
        // is cleared first, then the handle is dropped, and only then the TestStore that produced
        // it.
        setIdentityProvider(nullptr);
        store_ = {};
        test_.reset();
    }

    void valuesKeepTheirTypes()
    {
        // A time with a nonzero millisecond part, so the comparison below also checks that
        // milliseconds survive.
        const QDateTime when = QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC);
        // The "$weird" key checks that a key starting with '$' is kept as it is. "x" = 2.0 checks
        // that an integral double stays a double inside a nested map.
        const QVariantMap nested { { QStringLiteral("$weird"), 1 }, { QStringLiteral("x"), 2.0 } };
        // "big" is 2^53 + 1, which no double holds exactly. Reading it back unchanged shows that
        // integers are not passed through a double. "double" = 7.0 must come back as a Double even
        // though its value is integral.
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
        wait(ref.set(data));
        // A fresh handle on another connection reads what was stored, not a cached copy.
        const DocumentSnapshot snap = wait(ref.get());
        QVERIFY(snap.exists());
        // A value stored as a plain int comes back as a 64-bit integer.
        QCOMPARE(snap.get(QStringLiteral("int")).typeId(), QMetaType::LongLong);
        QCOMPARE(snap.get(QStringLiteral("int")).toLongLong(), 7);
        QCOMPARE(snap.get(QStringLiteral("big")).toLongLong(), qint64(9007199254740993));
        QCOMPARE(snap.get(QStringLiteral("double")).typeId(), QMetaType::Double);
        QCOMPARE(snap.get(QStringLiteral("text")).toString(), QStringLiteral("Нохчийн мотт"));
        QCOMPARE(snap.get(QStringLiteral("yes")).toBool(), true);
        // A null field exists with a null value. That is different from "absent" below, which is
        // not there at all.
        QVERIFY(snap.contains(QStringLiteral("nothing")));
        QVERIFY(snap.get(QStringLiteral("nothing")).isNull());
        QCOMPARE(snap.get(QStringLiteral("when")).toDateTime(), when);
        QCOMPARE(snap.get(QStringLiteral("list")).toList(),
            (QVariantList { QStringLiteral("a"), QStringLiteral("b") }));
        const QVariantMap map = snap.get(QStringLiteral("map")).toMap();
        QCOMPARE(map.value(QStringLiteral("$weird")).toLongLong(), 1);
        QCOMPARE(map.value(QStringLiteral("x")).typeId(), QMetaType::Double);
        QVERIFY(!snap.contains(QStringLiteral("absent")));
        // Reading a missing document is no error; its snapshot only reports that it does not
        // exist.
        QVERIFY(!wait(store_.doc(QStringLiteral("things/none")).get()).exists());
    }

    void writesFollowTheirKind()
    {
        const DocumentReference ref = store_.doc(QStringLiteral("users/a@b.c"));
        // update needs the document to exist. errorCode runs the call and returns the code of the
        // FirebaseException it threw.
        QCOMPARE(errorCode<FirebaseException>([&] {
            wait(ref.update({ { QStringLiteral("x"), 1 } }));
        }),
            QStringLiteral("not-found"));
        wait(ref.create({ { QStringLiteral("x"), 1 },
            { QStringLiteral("m"), QVariantMap { { QStringLiteral("a"), 1 } } } }));
        // The second create fails, and its x = 2 is not applied: x is still 1 below.
        QCOMPARE(errorCode<FirebaseException>([&] {
            wait(ref.create({ { QStringLiteral("x"), 2 } }));
        }),
            QStringLiteral("already-exists"));
        // SetOptions { true } merges: y is added and map m gains b beside its a. Without merging,
        // x and m.a would be gone.
        wait(ref.set({ { QStringLiteral("y"), 2 },
                         { QStringLiteral("m"), QVariantMap { { QStringLiteral("b"), 2 } } } },
            SetOptions { true }));
        DocumentSnapshot snap = wait(ref.get());
        QCOMPARE(snap.get(QStringLiteral("x")).toLongLong(), 1);
        QCOMPARE(snap.get(QStringLiteral("y")).toLongLong(), 2);
        QCOMPARE(snap.get(QStringLiteral("m")).toMap().size(), 2); // merged deeply
        // x is deleted, n is incremented from absent to 5, "at" gets the store's time, and ids
        // becomes ["1", "2"].
        wait(ref.update({ { QStringLiteral("x"), FieldValue::deleteField() },
            { QStringLiteral("n"), FieldValue::increment(qint64(5)) },
            { QStringLiteral("at"), FieldValue::serverTimestamp() },
            { QStringLiteral("ids"),
                FieldValue::arrayUnion({ QStringLiteral("1"), QStringLiteral("2") }) } }));
        // n goes from 5 to 5 - 1 = 4, and ids loses "1", leaving ["2"], as checked below.
        wait(ref.update({ { QStringLiteral("n"), FieldValue::increment(qint64(-1)) },
            { QStringLiteral("ids"), FieldValue::arrayRemove({ QStringLiteral("1") }) } }));
        snap = wait(ref.get());
        QVERIFY(!snap.contains(QStringLiteral("x")));
        QCOMPARE(snap.get(QStringLiteral("n")).toLongLong(), 4);
        QCOMPARE(snap.get(QStringLiteral("at")).typeId(), QMetaType::QDateTime);
        // The server timestamp must be within a minute of this machine's clock.
        QVERIFY(
            qAbs(snap.get(QStringLiteral("at")).toDateTime().secsTo(QDateTime::currentDateTimeUtc())) < 60);
        QCOMPARE(snap.get(QStringLiteral("ids")).toList(), QVariantList { QStringLiteral("2") });
        // A set without merge replaces the whole document, so n, at and ids go and only "only" is
        // left.
        wait(ref.set({ { QStringLiteral("only"), true } }));
        QCOMPARE(wait(ref.get()).data().keys(), QStringList { QStringLiteral("only") });
        wait(ref.remove());
        QVERIFY(!wait(ref.get()).exists());
        wait(ref.remove()); // deleting a missing document is no error

        // add picks the id itself; the test needs it to be 20 characters long under "posts".
        const DocumentReference added
            = wait(store_.collection(QStringLiteral("posts")).add({ { QStringLiteral("a"), 1 } }));
        QCOMPARE(added.id().size(), 20);
        QCOMPARE(added.parent().path(), QStringLiteral("posts"));
        QVERIFY(wait(added.get()).exists());
        // Sub-collections are separate collections.
        wait(added.collection(QStringLiteral("answers"))
                 .doc(QStringLiteral("c1"))
                 .set({ { QStringLiteral("t"), 1 } }));
        // The answer under posts/<id>/answers does not count toward "posts", which still holds
        // only the added post.
        QCOMPARE(wait(store_.collection(QStringLiteral("posts")).get()).size(), 1);
        QCOMPARE(wait(added.collection(QStringLiteral("answers")).get()).size(), 1);
    }

    // A maximum keeps the larger of the stored value and its own, of the same kind (integers and
    // doubles are both numbers); anything else stored is replaced.
    void maximumKeepsTheLargerValue_data()
    {
        // Each row stores "stored" in the field, takes the maximum with "operand", and expects
        // "expected" with the same type.
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QVariant>("operand");
        QTest::addColumn<QVariant>("expected");
        const QDateTime early = QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC);
        const QDateTime late = early.addMSecs(1);
        // The two times are one millisecond apart, so the comparison has to use milliseconds.
        QTest::newRow("later time") << QVariant(early) << QVariant(late) << QVariant(late);
        QTest::newRow("earlier time") << QVariant(late) << QVariant(early) << QVariant(late);
        // An invalid "stored" means the field is never written, so the operand is stored as it is.
        QTest::newRow("no stored time") << QVariant() << QVariant(early) << QVariant(early);
        QTest::newRow("time over a number") << QVariant(qint64(5)) << QVariant(early) << QVariant(early);
        // 2^60 and 2^60 + 1 are the same as doubles, so only an integer comparison keeps the
        // larger one.
        QTest::newRow("larger integer") << QVariant(qint64(1) << 60) << QVariant((qint64(1) << 60) + 1)
                                        << QVariant((qint64(1) << 60) + 1);
        QTest::newRow("smaller integer") << QVariant(qint64(7)) << QVariant(qint64(3)) << QVariant(qint64(7));
        // A double above an integer wins and is stored as a double. In the next row, 2.5 stays a
        // double when the integer 2 is below it.
        QTest::newRow("double over integer") << QVariant(qint64(2)) << QVariant(2.5) << QVariant(2.5);
        QTest::newRow("integer under double") << QVariant(2.5) << QVariant(qint64(2)) << QVariant(2.5);
        QTest::newRow("number over a text")
            << QVariant(QStringLiteral("x")) << QVariant(qint64(1)) << QVariant(qint64(1));
    }
    void maximumKeepsTheLargerValue()
    {
        QFETCH(QVariant, stored);
        QFETCH(QVariant, operand);
        QFETCH(QVariant, expected);
        const DocumentReference ref = store_.doc(QStringLiteral("latest/one"));
        // The document must exist first, because the update that stores "stored" fails on a
        // missing document. "other" also shows that the merging set below keeps the fields it does
        // not name.
        wait(ref.set({ { QStringLiteral("other"), 1 } }));
        if (stored.isValid())
            wait(ref.update({ { QStringLiteral("at"), stored } }));
        // A merging set with maximum: a missing field or one of another kind takes the operand,
        // and a larger stored value stays.
        wait(ref.set({ { QStringLiteral("at"), FieldValue::maximum(operand) } }, SetOptions { true }));
        const QVariant at = wait(ref.get()).get(QStringLiteral("at"));
        // The type is checked on its own because QVariant equality compares numbers across types,
        // so 2 and 2.0 could pass as equal.
        QCOMPARE(at.typeId(), expected.typeId());
        QCOMPARE(at, expected);
    }

    // The longest path a store takes, of letters that do not compress, is stored, found by a query of
    // its collection and deleted on every engine (the PostgreSQL engine indexes it).
    void longestPathIsStoredOnEveryEngine()
    {
        const QString path = longestPath();
        // 2048 UTF-8 bytes is the length "document path over 2 KiB" in badInputIsRefused goes one
        // character past.
        QCOMPARE(path.toUtf8().size(), 2048);
        const DocumentReference doc = store_.doc(path);
        // The 256 random letters of "text" give the order below a value that cannot be compressed.
        wait(doc.set({ { QStringLiteral("n"), 1 }, { QStringLiteral("text"), randomLetters(256, 3) } }));
        QCOMPARE(wait(doc.get()).get(QStringLiteral("n")).toLongLong(), 1);
        const QuerySnapshot found
            = wait(doc.parent().whereEqualTo(QStringLiteral("n"), 1).orderBy(QStringLiteral("text")).get());
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.docs().first().path(), path);
        wait(doc.remove());
        QVERIFY(!wait(doc.get()).exists());
    }

    void queriesFilterOrderLimitAndPage()
    {
        const CollectionReference poems = store_.collection(QStringLiteral("poems"));
        // Thirty poems p00 to p29, zero-padded so that id order matches number order. A poem is
        // unapproved when i % 3 == 0 (10 poems), likes is i % 5, and the date grows with i.
        for (int i = 0; i < 30; ++i)
            wait(poems.doc(QStringLiteral("p%1").arg(i, 2, 10, QLatin1Char('0')))
                     .set({ { QStringLiteral("isApproved"), i % 3 != 0 }, { QStringLiteral("likes"), i % 5 },
                         { QStringLiteral("date"),
                             QDateTime::fromMSecsSinceEpoch(1000000 + i * 1000, Qt::UTC) } }));
        // Approved, but without a date: it counts in the approved count (20 + 1 = 21) yet has no
        // place in an order by date.
        wait(poems.doc(QStringLiteral("noDate")).set({ { QStringLiteral("isApproved"), true } }));

        // Newest first, approved only, 14 a page, continued behind the last document.
        const Query approved = poems.whereEqualTo(QStringLiteral("isApproved"), true)
                                   .orderBy(QStringLiteral("date"), true)
                                   .limit(14);
        QStringList all;
        std::optional<DocumentSnapshot> last;
        // Three pages: 14 documents, then the remaining 6, then none. After an empty page, last
        // stays on the previous document.
        for (int page = 0; page < 3; ++page) {
            // The first page has no cursor. Each later page starts after the last document of the
            // page before.
            const QuerySnapshot snap = wait((last ? approved.startAfterDocument(*last) : approved).get());
            all += ids(snap);
            if (!snap.empty())
                last = snap.docs().last();
        }
        QCOMPARE(all.size(), 20); // the document without "date" is not in an order by "date"
        // p29 is the newest approved poem (29 % 3 = 2), and p01 is the oldest (p00 is unapproved).
        QCOMPARE(all.first(), QStringLiteral("p29"));
        QCOMPARE(all.last(), QStringLiteral("p01"));
        for (const QString &id : std::as_const(all))
            QVERIFY(id.mid(1).toInt() % 3 != 0);

        // Unapproved: i = 0, 3, ..., 27, which is 10 poems. All 31 documents include "noDate".
        QCOMPARE(wait(poems.whereEqualTo(QStringLiteral("isApproved"), false).count()), 10);
        QCOMPARE(wait(poems.whereEqualTo(QStringLiteral("isApproved"), true).count()), 21);
        QCOMPARE(wait(poems.count()), 31);
        // Two equality filters, no order: by document id.
        const QuerySnapshot both = wait(poems.whereEqualTo(QStringLiteral("isApproved"), true)
                                            .whereEqualTo(QStringLiteral("likes"), 4)
                                            .get());
        // likes == 4 holds for i = 4, 9, 14, 19, 24, 29. Dropping the unapproved 9 and 24 leaves
        // the four listed here, in id order.
        QCOMPARE(ids(both),
            (QStringList { QStringLiteral("p04"), QStringLiteral("p14"), QStringLiteral("p19"),
                QStringLiteral("p29") }));
        // Descending by likes, ties by id descending; a true boolean filter does not match 1.
        const QuerySnapshot byLikes = wait(poems.orderBy(QStringLiteral("likes"), true).limit(3).get());
        // The six poems with likes 4 tie, so ids decide in descending order: p29, p24, p19.
        // "noDate" has no likes and is left out.
        QCOMPARE(ids(byLikes),
            (QStringList { QStringLiteral("p29"), QStringLiteral("p24"), QStringLiteral("p19") }));
        // A boolean true never equals the number 1.
        QCOMPARE(wait(poems.whereEqualTo(QStringLiteral("likes"), true).count()), 0);
        // The double 1.0 matches the stored integer 1: i % 5 == 1 for i = 1, 6, 11, 16, 21, 26,
        // which is 6 poems.
        QCOMPARE(wait(poems.whereEqualTo(QStringLiteral("likes"), 1.0).count()), 6);
        // Ascending with a cursor.
        const Query oldest = poems.orderBy(QStringLiteral("date")).limit(2);
        const QuerySnapshot first = wait(oldest.get());
        QCOMPARE(ids(first), (QStringList { QStringLiteral("p00"), QStringLiteral("p01") }));
        QCOMPARE(ids(wait(oldest.startAfterDocument(first.docs().last()).get())),
            (QStringList { QStringLiteral("p02"), QStringLiteral("p03") }));
        // Queries compare equal when their definitions match; here only the limit differs.
        QVERIFY(oldest == poems.orderBy(QStringLiteral("date")).limit(2));
        QVERIFY(!(oldest == poems.orderBy(QStringLiteral("date")).limit(3)));
    }

    // As many equality filters as a query may have, with and without an order, a cursor and a
    // limit: each filter narrows the result, in any order and on any field.
    void manyFiltersNarrowTheResult_data()
    {
        // Rows run the same filters without an order (by id) and with an order by "rank".
        QTest::addColumn<bool>("ordered");
        QTest::newRow("by name") << false;
        QTest::newRow("by a field") << true;
    }
    void manyFiltersNarrowTheResult()
    {
        QFETCH(bool, ordered);
        const CollectionReference docs = store_.collection(QStringLiteral("many"));
        // Document k matches every filter but the one on field f(k - 1); documents 0 and 21 to 24
        // match them all, the even ones the text too.
        for (int k = 0; k < 25; ++k) {
            // rank = 100 - k falls as k grows, so ordering by rank ascending reverses the id
            // order. The text is t0 for even k.
            QVariantMap data { { QStringLiteral("rank"), 100 - k },
                { QStringLiteral("text"), QStringLiteral("t%1").arg(k % 2) } };
            for (int i = 0; i < 20; ++i)
                data.insert(QStringLiteral("f%1").arg(i), i == k - 1 ? -1 : i);
            wait(docs.doc(QStringLiteral("d%1").arg(k, 2, 10, QLatin1Char('0'))).set(data));
        }
        // Nineteen filters, f0 to f18, plus text: twenty equality filters. d20 passes because f19
        // is not filtered, and the odd ones fail on text.
        Query all = filteredOnEach(docs, 19).whereEqualTo(QStringLiteral("text"), QStringLiteral("t0"));
        if (ordered)
            all = all.orderBy(QStringLiteral("rank"));
        QStringList expected { QStringLiteral("d00"), QStringLiteral("d20"), QStringLiteral("d22"),
            QStringLiteral("d24") };
        if (ordered)
            std::reverse(expected.begin(), expected.end());
        QCOMPARE(ids(wait(all.get())), expected);
        QCOMPARE(wait(all.count()), 4);
        const QuerySnapshot first = wait(all.limit(2).get());
        QCOMPARE(ids(first), expected.mid(0, 2));
        // The second page, behind the second document of the first, holds the last two.
        QCOMPARE(ids(wait(all.limit(2).startAfterDocument(first.docs().last()).get())), expected.mid(2));
        // The twentieth filter leaves out document 20 (its field f19 differs).
        QCOMPARE(ids(wait(filteredOnEach(docs, 20).get())),
            (QStringList { QStringLiteral("d00"), QStringLiteral("d21"), QStringLiteral("d22"),
                QStringLiteral("d23"), QStringLiteral("d24") }));
        // f3 == 3 and f3 == -1 together can match nothing, so the count is 0.
        QCOMPARE(wait(filteredOnEach(docs, 19).whereEqualTo(QStringLiteral("f3"), -1).count()), 0);
    }

    // Texts far longer than an index entry: written, found by equality and ordered bytewise by the
    // whole text, also where two differ only past their first few hundred characters.
    void longTextsAreFoundAndOrderedWhole()
    {
        // 12,000 characters that do not compress, with letters of one, two, three and four UTF-8 bytes.
        const QString alphabet = QStringLiteral("az\u00e9\u0436\u20ac\U0001F600");
        QString base;
        quint32 seed = 7;
        while (base.size() < 12000) {
            // A fixed linear congruential step, so the text is the same on every run. Bits 16 and
            // up give a choice from 0 to 5.
            seed = seed * 1103515245u + 12345u;
            const qsizetype i = qsizetype((seed >> 16) % 6);
            // Choice 5 is the emoji, which takes two UTF-16 units, so right(2) takes the whole
            // surrogate pair; choices 0 to 4 are one unit each. The text may end one unit past
            // 12000.
            base += i == 5 ? alphabet.right(2) : alphabet.mid(i, 1);
        }
        // Over 256 characters (an index entry's share), never half a surrogate pair.
        const qsizetype cut = base.at(599).isHighSurrogate() ? 601 : 600;
        const QString head = base.left(cut);
        // QMap iterates in key order: base, d, euro, head, longer, short, twin. Each key is also
        // its document's id.
        const QMap<QString, QString> texts {
            { QStringLiteral("base"), base },
            { QStringLiteral("longer"), base + QStringLiteral("z") },
            // The same first characters, then a letter of three bytes against one of one byte.
            { QStringLiteral("euro"), head + QStringLiteral("\u20ac") + base.mid(cut) },
            { QStringLiteral("d"), head + QStringLiteral("d") + base.mid(cut) },
            { QStringLiteral("head"), head },
            { QStringLiteral("short"), QStringLiteral("a") },
            { QStringLiteral("twin"), base },
        };
        const CollectionReference notes = store_.collection(QStringLiteral("notes"));
        for (auto it = texts.cbegin(); it != texts.cend(); ++it)
            wait(notes.doc(it.key()).set({ { QStringLiteral("text"), it.value() } }));

        // For each text, the equality query must return every document holding exactly that text,
        // in id order. For base that is "base" and "twin".
        for (auto it = texts.cbegin(); it != texts.cend(); ++it) {
            QStringList expected;
            for (auto other = texts.cbegin(); other != texts.cend(); ++other)
                if (other.value() == it.value())
                    expected.append(other.key());
            QCOMPARE(ids(wait(notes.whereEqualTo(QStringLiteral("text"), it.value()).get())), expected);
        }
        // This text shares everything with "longer" except its last letter, so a match on a prefix
        // would show up here.
        QCOMPARE(wait(notes.whereEqualTo(QStringLiteral("text"), base + QStringLiteral("y")).count()), 0);
        // Bytewise by the whole text, ties by document id; one at a time behind a cursor too.
        QStringList ascending = texts.keys();
        // QByteArray compares bytes in order. Equal texts (base, twin) fall back to their keys, so
        // "base" comes before "twin".
        std::sort(ascending.begin(), ascending.end(), [&](const QString &a, const QString &b) {
            const QByteArray x = texts.value(a).toUtf8();
            const QByteArray y = texts.value(b).toUtf8();
            return x != y ? x < y : a < b;
        });
        QStringList descending = ascending;
        // Descending reverses ties too, so "twin" comes before "base", matching ties by id
        // descending.
        std::reverse(descending.begin(), descending.end());
        for (const bool down : { false, true }) {
            const Query ordered = notes.orderBy(QStringLiteral("text"), down);
            QCOMPARE(ids(wait(ordered.get())), down ? descending : ascending);
            QStringList paged;
            std::optional<DocumentSnapshot> last;
            // Seven documents take seven pages and the eighth comes back empty. The bound stops
            // the loop even if a page never comes back empty.
            for (int i = 0; i < texts.size() + 1; ++i) {
                const QuerySnapshot page
                    = wait((last ? ordered.limit(1).startAfterDocument(*last) : ordered.limit(1)).get());
                if (page.empty())
                    break;
                paged += ids(page);
                last = page.docs().first();
            }
            QCOMPARE(paged, down ? descending : ascending);
        }
    }

    void liveQueriesFollowEveryChange()
    {
        // Three segments name a collection.
        const CollectionReference posts = store_.collection(QStringLiteral("questions/chechen/hattarsh"));
        wait(posts.doc(QStringLiteral("a"))
                 .set({ { QStringLiteral("createdAt"), 1 }, { QStringLiteral("likes"), 0 } }));
        QList<QStringList> seen;
        QList<qint64> likes;
        QObject context;
        // Shows the two most recent posts by createdAt. likes records the first post's likes, or
        // -1 for an empty result.
        ListenerRegistration reg
            = posts.orderBy(QStringLiteral("createdAt"), true)
                  .limit(2)
                  .addSnapshotListener(&context, [&](const QuerySnapshot &snap) {
                      seen.append(ids(snap));
                      likes.append(
                          snap.empty() ? -1 : snap.docs().first().get(QStringLiteral("likes")).toLongLong());
                  });
        // The first snapshot comes on registration, with the one post already there.
        QTRY_COMPARE(seen.size(), 1);
        QCOMPARE(seen.last(), QStringList { QStringLiteral("a") });
        // Without a context object the listener is told too.
        int unguarded = 0;
        QStringList unguardedIds;
        // A listener on the whole collection. Later it tells when a write has reached the
        // listeners.
        ListenerRegistration plain = posts.addSnapshotListener(nullptr, [&](const QuerySnapshot &snap) {
            ++unguarded;
            unguardedIds = ids(snap);
        });
        QTRY_COMPARE(unguarded, 1);
        wait(posts.doc(QStringLiteral("b"))
                 .set({ { QStringLiteral("createdAt"), 2 }, { QStringLiteral("likes"), 0 } }));
        QTRY_COMPARE(seen.size(), 2);
        // b (createdAt 2) now comes before a (createdAt 1).
        QCOMPARE(seen.last(), (QStringList { QStringLiteral("b"), QStringLiteral("a") }));
        wait(posts.doc(QStringLiteral("b"))
                 .update({ { QStringLiteral("likes"), FieldValue::increment(qint64(1)) } }));
        QTRY_COMPARE(seen.size(), 3);
        // A change of a field the query does not order by still gives a snapshot.
        QCOMPARE(likes.last(), 1);
        // A write outside the result's window changes nothing it shows: no snapshot.
        wait(posts.doc(QStringLiteral("z")).set({ { QStringLiteral("createdAt"), 0 } }));
        // b's removal moves z (createdAt 0) into the window behind a, giving the fourth snapshot.
        wait(posts.doc(QStringLiteral("b")).remove());
        QTRY_COMPARE(seen.size(), 4);
        QCOMPARE(seen.last(), (QStringList { QStringLiteral("a"), QStringLiteral("z") }));

        QList<DocumentSnapshot> docs;
        // A document listener gets one snapshot on registration and, below, one after the deletion
        // that reports no document.
        ListenerRegistration docReg
            = posts.doc(QStringLiteral("a")).addSnapshotListener(&context, [&](const DocumentSnapshot &snap) {
                  docs.append(snap);
              });
        QTRY_COMPARE(docs.size(), 1);
        QVERIFY(docs.last().exists());
        wait(posts.doc(QStringLiteral("a")).remove());
        QTRY_COMPARE(docs.size(), 2);
        QVERIFY(!docs.last().exists());
        QTRY_COMPARE(seen.size(), 5);
        // With a gone, z is alone in the query.
        QCOMPARE(seen.last(), QStringList { QStringLiteral("z") });

        reg.remove();
        QVERIFY(!reg.isActive());
        // createdAt 9 would have put c at the top of the removed listener's query.
        wait(posts.doc(QStringLiteral("c")).set({ { QStringLiteral("createdAt"), 9 } }));
        // Once the listener still registered has seen the write, the removed one would have.
        QTRY_VERIFY(unguardedIds.contains(QStringLiteral("c")));
        QCOMPARE(seen.size(), 5); // the removal of "a" came before; nothing after remove()
    }

    void badInputIsRefused_data()
    {
        // Each row picks, by its index, the call from the list in badInputIsRefused that must be
        // refused.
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
        QTest::newRow("maximum of a text") << 16;
        QTest::newRow("document path over 2 KiB") << 17;
        QTest::newRow("line break in a document id") << 18;
        QTest::newRow("control character in a collection name") << 19;
        QTest::newRow("more equality filters than a query may have") << 20;
        QTest::newRow("a count with too many filters") << 21;
        QTest::newRow("a listener with too many filters") << 22;
    }
    void badInputIsRefused()
    {
        QFETCH(int, which);
        // A good document is stored first. After the refused call it must still hold exactly keep
        // = 1, and "c" must still count one document.
        const DocumentReference good = store_.doc(QStringLiteral("c/d"));
        wait(good.set({ { QStringLiteral("keep"), 1 } }));
        const QString loneSurrogate = QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b");
        // Twenty-one equality filters, one past the twenty that manyFiltersNarrowTheResult uses
        // without error.
        const Query tooManyFilters = filteredOnEach(store_.collection(QStringLiteral("c")), 21);
        const std::function<void()> calls[] = {
            [&] { wait(store_.doc(QString()).get()); },
            [&] { wait(store_.doc(QStringLiteral("c//d")).set({})); },
            [&] { wait(store_.doc(QStringLiteral("/c/d")).set({})); },
            [&] { wait(store_.doc(QStringLiteral("c/../d")).set({})); },
            [&] { wait(store_.doc(QStringLiteral("c")).set({})); },
            [&] {
                // A dot in a top-level field name of a set.
                wait(good.set({ { QStringLiteral("a.b"), 1 } }));
            },
            [&] {
                // A slash in a field name of an update.
                wait(good.update({ { QStringLiteral("a/b"), 1 } }));
            },
            [&] {
                wait(good.set({ { QStringLiteral("m"), QVariantMap { { QStringLiteral("x.y"), 1 } } } }));
            },
            [&] {
                wait(good.set({ { QStringLiteral("t"), loneSurrogate } }));
            },
            [&] {
                // 1100 × 1024 = 1,126,400 ASCII bytes, above 1 MiB (1,048,576 bytes).
                wait(good.set({ { QStringLiteral("big"), QString(1100 * 1024, QLatin1Char('x')) } }));
            },
            [&] {
                wait(good.set({ { QStringLiteral("size"), QSize(1, 2) } }));
            },
            [&] {
                // deleteField is refused in a set without merge.
                wait(good.set({ { QStringLiteral("keep"), FieldValue::deleteField() } }));
            },
            [&] {
                wait(good.set({ { QStringLiteral("n"), qQNaN() } }));
            },
            [&] {
                wait(store_.doc(QStringLiteral("__secret__/x")).set({ { QStringLiteral("a"), 1 } }));
            },
            [&] {
                wait(good.set({ { QString(), 1 } }));
            },
            [&] { wait(store_.collection(QStringLiteral("c")).limit(0).get()); },
            [&] {
                // keep holds 1, and maximum refuses a text operand whatever is stored.
                wait(good.update({ { QStringLiteral("keep"), FieldValue::maximum(QStringLiteral("z")) } }));
            },
            [&] {
                // 2049 bytes, one past the longest path.
                wait(store_.doc(longestPath() + QLatin1Char('x')).set({ { QStringLiteral("a"), 1 } }));
            },
            [&] {
                wait(store_.doc(QStringLiteral("c/d\ne")).set({ { QStringLiteral("a"), 1 } }));
            },
            [&] { wait(store_.collection(QStringLiteral("c\x7f")).get()); },
            [&] { wait(tooManyFilters.get()); },
            [&] { wait(tooManyFilters.count()); },
            [&] {
                std::optional<FirebaseException> error;
                QObject context;
                // The listener refuses through its error callback, not by throwing.
                ListenerRegistration reg = tooManyFilters.addSnapshotListener(
                    &context, [](const QuerySnapshot &) {}, [&](const FirebaseException &e) { error = e; });
                QTRY_VERIFY(error);
                // Rethrown so that errorCode reads this listener's code the same way as the other
                // calls'.
                throw *error;
            },
        };
        // Every kind of bad input gives the same code, invalid-argument.
        QCOMPARE(errorCode<FirebaseException>(calls[which]), QStringLiteral("invalid-argument"));
        const DocumentSnapshot after = wait(good.get());
        QCOMPARE(after.data(), (QVariantMap { { QStringLiteral("keep"), qint64(1) } }));
        QCOMPARE(wait(store_.collection(QStringLiteral("c")).count()), 1);
    }

    void accessRuleDecidesForClientsOnly()
    {
        FixedIdentity identity;
        // No caller is set yet, so client requests carry no caller.
        setIdentityProvider(&identity);
        QList<AccessRequest> requests;
        // Records each request the rule is asked about, and allows only callers whose isAdmin
        // holds.
        setAccessRule(store_, [&](const AccessRequest &request) {
            requests.append(request);
            return request.caller && request.caller->isAdmin();
        });
        const DocumentReference ref = store_.doc(QStringLiteral("cleanings/x"));
        QCOMPARE(errorCode<FirebaseException>([&] {
            wait(ref.set({ { QStringLiteral("a"), 1 } }));
        }),
            QStringLiteral("permission-denied"));
        // The document is missing, so the set is checked as a Create.
        QCOMPARE(requests.last().kind, AccessRequest::Kind::Create);
        QVERIFY(!requests.last().caller);
        // The same write through the admin handle succeeds where the client's was refused.
        wait(store_.admin().doc(ref.path()).set({ { QStringLiteral("a"), 1 } })); // backend bypasses
        // A caller with role "user": its update is refused below. After the claim becomes "admin",
        // the same update passes.
        identity.caller = CallerIdentity { QStringLiteral("u1"), QStringLiteral("u@x.y"), true,
            QStringLiteral("U"), { { QStringLiteral("role"), QStringLiteral("user") } } };
        QCOMPARE(errorCode<FirebaseException>([&] {
            wait(ref.update({ { QStringLiteral("a"), 2 } }));
        }),
            QStringLiteral("permission-denied"));
        QCOMPARE(requests.last().kind, AccessRequest::Kind::Update);
        QCOMPARE(requests.last().caller->email, QStringLiteral("u@x.y"));
        // changedFields names the field whose value would change (a from 1 to 2).
        QCOMPARE(requests.last().changedFields(), QStringList { QStringLiteral("a") });
        QCOMPARE(errorCode<FirebaseException>([&] {
            wait(store_.collection(QStringLiteral("cleanings"))
                     .whereEqualTo(QStringLiteral("isReviewed"), false)
                     .get());
        }),
            QStringLiteral("permission-denied"));
        // A query is checked as a List, with its filter handed to the rule.
        QCOMPARE(requests.last().kind, AccessRequest::Kind::List);
        QCOMPARE(requests.last().filters.size(), 1);
        QString listenError;
        QObject context;
        ListenerRegistration reg = store_.collection(QStringLiteral("cleanings"))
                                       .addSnapshotListener(
                                           &context, [](const QuerySnapshot &) {},
                                           [&](const FirebaseException &e) { listenError = e.code(); });
        // A refused listener reports through its error callback.
        QTRY_COMPARE(listenError, QStringLiteral("permission-denied"));
        identity.caller->claims.insert(QStringLiteral("role"), QStringLiteral("admin"));
        wait(ref.update({ { QStringLiteral("a"), 3 } }));
        QCOMPARE(wait(ref.get()).get(QStringLiteral("a")).toLongLong(), 3);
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
        // The caller has no claims. Only the document's content decides here.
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
        // Written through admin(), so the rule never blocks the writes themselves.
        const DocumentReference doc = store_.admin().doc(QStringLiteral("poems/p"));
        wait(doc.set({ { QStringLiteral("text"), QStringLiteral("open") } }));
        QTRY_VERIFY(shown.contains(QStringLiteral("open")));
        // After this write the document holds "secret", so the rule refuses Get for the caller.
        wait(doc.set(
            { { QStringLiteral("text"), QStringLiteral("hidden") }, { QStringLiteral("secret"), true } }));
        QTRY_COMPARE(error, QStringLiteral("permission-denied"));
        QVERIFY(!shown.contains(QStringLiteral("hidden")));
        // The refusal also ends the registration.
        QVERIFY(!reg.isActive());
    }

    void triggersRunAfterWrites()
    {
        QList<WriteEvent> events;
        // A write to any answer fires this; lang, postId and commentId are read from the path into
        // event.params.
        addTrigger(store_, QStringLiteral("questions/{lang}/hattarsh/{postId}/answers/{commentId}"),
            [&](WriteEvent event) -> QCoro::Task<void> {
                events.append(event);
                // A trigger writes with the backend's rights.
                const QString post = QString::fromLatin1("questions/%1/hattarsh/%2")
                                         .arg(event.params.value(QString::fromLatin1("lang")),
                                             event.params.value(QString::fromLatin1("postId")));
                QVariantMap change;
                // +1 for a created answer, -1 otherwise. In this test the only other event is the
                // deletion.
                change.insert(QString::fromLatin1("nbComments"),
                    FieldValue::increment(qint64(event.isCreate() ? 1 : -1)));
                // A merging set creates the post document if it is missing, so the first increment
                // works on a post that was never written.
                QCoro::Task<void> write = store_.admin().doc(post).set(change, SetOptions { true });
                co_await write;
            });
        const CollectionReference answers
            = store_.collection(QStringLiteral("questions/chechen/hattarsh/p1/answers"));
        const DocumentReference c1
            = wait(answers.add({ { QStringLiteral("content"), QStringLiteral("hi") } }));
        wait(answers.add({ { QStringLiteral("content"), QStringLiteral("ho") } }));
        wait(c1.remove());
        // Triggers run after their writes have returned, so the test waits for them before
        // counting.
        wait(waitForTriggers(store_));
        QCOMPARE(events.size(), 3);
        QVERIFY(events.at(0).isCreate());
        // Its params carry the answer's own id as commentId.
        QCOMPARE(events.at(0).params.value(QStringLiteral("commentId")), c1.id());
        QVERIFY(events.at(2).isDelete());
        // Two answers added and one removed: 1 + 1 - 1 = 1.
        QCOMPARE(wait(store_.doc(QStringLiteral("questions/chechen/hattarsh/p1")).get())
                     .get(QStringLiteral("nbComments"))
                     .toLongLong(),
            1);
    }

    // The store serves the thread that opened it. Calls from threads of their own are refused at
    // once, also those whose thread ends before any answer could come back to it; the store serves
    // its own thread on.
    void callsFromAnotherThreadAreRefused()
    {
        // Through admin(), so no rule stands between the threads and the store.
        const DocumentReference doc = store_.admin().doc(QStringLiteral("threads/t"));
        QStringList codes;
        QMutex guard;
        std::vector<std::unique_ptr<QThread>> threads;
        // Four threads, each with its own write and read of the same document.
        for (int i = 0; i < 4; ++i)
            threads.emplace_back(QThread::create([&doc, &codes, &guard, i] {
                // Left unawaited: the thread is gone before an answer could reach it.
                QCoro::Task<void> left = doc.set({ { QStringLiteral("n"), i } });
                // The read from a foreign thread fails at once with failed-precondition.
                const QString code = errorCode<FirebaseException>([&doc] { wait(doc.get()); });
                // The threads append concurrently, so the shared list is guarded.
                const QMutexLocker locked(&guard);
                codes.append(code);
            }));
        for (const std::unique_ptr<QThread> &thread : threads)
            thread->start();
        for (const std::unique_ptr<QThread> &thread : threads)
            QVERIFY(thread->wait(30000));
        QCOMPARE(codes, QStringList(4, QStringLiteral("failed-precondition")));
        // None of the four unawaited writes reached the document.
        QVERIFY(!wait(doc.get()).exists());
        // The store still serves its own thread after the refusals.
        wait(doc.set({ { QStringLiteral("n"), 9 } }));
        QCOMPARE(wait(doc.get()).get(QStringLiteral("n")).toLongLong(), 9);
    }

    // A trigger that fails (the database it writes to is down) runs again, later each time, until it
    // succeeds; its work stays recorded meanwhile, and goes once it has succeeded.
    void aFailingTriggerRunsAgainUntilItSucceeds()
    {
        int runs = 0;
        // The first two runs throw "unavailable" and the third returns normally.
        addTrigger(store_, QStringLiteral("notes/{id}"), [&runs](WriteEvent) -> QCoro::Task<void> {
            if (++runs < 3)
                throw FirebaseException(QStringLiteral("unavailable"), QStringLiteral("down for now"));
            co_return;
        });
        // Counts the rows of pending_triggers straight from the PostgreSQL database. It is only
        // called on that engine.
        const auto recorded = [this] {
            postgres::Connection db(test_->conninfo());
            return db.exec("SELECT count(*) FROM pending_triggers").int64(0, 0);
        };
        wait(store_.doc(QStringLiteral("notes/n")).set({ { QStringLiteral("n"), 1 } }));
        // The first run happens in the background after the write has returned.
        QTRY_COMPARE(runs, 1);
        if (TestStore::isPostgres())
            QCOMPARE(recorded(), 1);
        wait(waitForTriggers(store_));
        // waitForTriggers returns only after the third run has succeeded.
        QCOMPARE(runs, 3);
        if (TestStore::isPostgres())
            QCOMPARE(recorded(), 0);
    }

    // A batch commits every write or none: a failing precondition or a refused write leaves the
    // store as it was; a committed batch runs each write's triggers.
    void batchCommitsAllOrNothing_data()
    {
        // "failure" chooses the write appended at the end of the batch; "code" is the error its
        // commit must give, and "none" for the batch that commits.
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("code");
        QTest::newRow("committed") << QString() << QStringLiteral("none");
        QTest::newRow("create of an existing document")
            << QStringLiteral("exists") << QStringLiteral("already-exists");
        QTest::newRow("update of a missing document")
            << QStringLiteral("missing") << QStringLiteral("not-found");
        QTest::newRow("write refused by the rule")
            << QStringLiteral("refused") << QStringLiteral("permission-denied");
        QTest::newRow("bad data") << QStringLiteral("bad") << QStringLiteral("invalid-argument");
    }
    void batchCommitsAllOrNothing()
    {
        QFETCH(QString, failure);
        QFETCH(QString, code);
        // Refuses every path under "locked/".
        setAccessRule(store_,
            [](const AccessRequest &request) { return !request.path.startsWith(QStringLiteral("locked/")); });
        int triggered = 0;
        // Counts each triggered write under "likes".
        addTrigger(store_, QStringLiteral("likes/{id}"), [&](WriteEvent) -> QCoro::Task<void> {
            ++triggered;
            co_return;
        });
        const DocumentReference post = store_.doc(QStringLiteral("posts/p"));
        wait(post.set({ { QStringLiteral("likes"), 0 } }));
        WriteBatch batch(store_);
        // The triggered writes are: create u1, set u2, remove u2, giving 3. The two increments
        // take likes from 0 to 2, and u2 ends up absent.
        batch
            .create(store_.doc(QStringLiteral("likes/u1")),
                { { QStringLiteral("at"), FieldValue::serverTimestamp() } })
            .update(post, { { QStringLiteral("likes"), FieldValue::increment(qint64(1)) } })
            // A later write sees the earlier ones of its batch.
            .update(post, { { QStringLiteral("likes"), FieldValue::increment(qint64(1)) } })
            .set(store_.doc(QStringLiteral("likes/u2")), { { QStringLiteral("n"), 1 } })
            .remove(store_.doc(QStringLiteral("likes/u2")));
        // The failing write comes last, after all the writes that would succeed, so a commit that
        // stops early would leave them applied.
        if (failure == QLatin1String("exists"))
            batch.create(post, {});
        else if (failure == QLatin1String("missing"))
            batch.update(store_.doc(QStringLiteral("posts/none")), { { QStringLiteral("x"), 1 } });
        else if (failure == QLatin1String("refused"))
            batch.set(store_.doc(QStringLiteral("locked/x")), {});
        else if (failure == QLatin1String("bad"))
            batch.set(store_.doc(QStringLiteral("posts/q")), { { QStringLiteral("a.b"), 1 } });
        // The committed row expects "none" here; each other row expects its own code.
        QCOMPARE(errorCode<FirebaseException>([&] { wait(batch.commit()); }), code);
        wait(waitForTriggers(store_));
        const bool committed = failure.isEmpty();
        // A failed batch leaves likes at 0: neither increment is kept.
        QCOMPARE(wait(post.get()).get(QStringLiteral("likes")).toLongLong(), committed ? 2 : 0);
        QCOMPARE(wait(store_.doc(QStringLiteral("likes/u1")).get()).exists(), committed);
        // u2 is set and then removed within the batch, so it is absent either way.
        QVERIFY(!wait(store_.doc(QStringLiteral("likes/u2")).get()).exists());
        // A failed batch runs no triggers at all.
        QCOMPARE(triggered, committed ? 3 : 0);
        // The backend's batch bypasses the rule.
        if (failure == QLatin1String("refused")) {
            // The same write refused to the client batch passes through the admin handle.
            WriteBatch admin(store_.admin());
            admin.set(store_.admin().doc(QStringLiteral("locked/x")), {});
            wait(admin.commit());
        }
        // A reference of another store is refused.
        QTemporaryDir other;
        WriteBatch mixed(store_);
        // A reference from an embedded store on another folder.
        mixed.set(FirebaseFirestore::openEmbedded(other.path()).doc(QStringLiteral("a/b")), {});
        QCOMPARE(
            errorCode<FirebaseException>([&] { wait(mixed.commit()); }), QStringLiteral("invalid-argument"));
    }

    void killedWriterLeavesNoTornDocument()
    {
        // Three rounds, killed after 1, 8 and 15 reported writes.
        for (int round = 0; round < 3; ++round) {
            QProcess writer;
            startHelper(writer, { QStringLiteral("write-loop") });
            QVERIFY(writer.waitForStarted());
            // Killed at a different point of its writing each round.
            QVERIFY(waitForWrites(writer, 1 + round * 7));
            ::kill(pid_t(writer.processId()), SIGKILL);
            QVERIFY(writer.waitForFinished());
            const FirebaseFirestore reopened = store_;
            const QuerySnapshot docs = wait(reopened.collection(QStringLiteral("torn")).get());
            QVERIFY(docs.size() >= 1);
            for (const DocumentSnapshot &doc : docs.docs()) {
                // Each document's twenty fields and its padding carry one stamp. Mixed stamps
                // would show a half-written document.
                const qint64 stamp = doc.get(QStringLiteral("f0")).toLongLong();
                for (int f = 1; f < 20; ++f)
                    QCOMPARE(doc.get(QStringLiteral("f%1").arg(f)).toLongLong(), stamp);
                QVERIFY(doc.get(QStringLiteral("padding")).toString().endsWith(QString::number(stamp)));
                // The query index agrees with the document.
                QCOMPARE(wait(reopened.collection(QStringLiteral("torn"))
                                  .whereEqualTo(QStringLiteral("f7"), stamp)
                                  .whereEqualTo(QStringLiteral("f19"), stamp)
                                  .count()),
                    1);
            }
        }
    }

    // Two helpers each increment the shared counter 1000 times at the same time. Only 2000 shows
    // that no increment was lost.
    void incrementsFromTwoProcessesAddUp()
    {
        QProcess a;
        QProcess b;
        for (QProcess *p : { &a, &b })
            startHelper(*p, { QStringLiteral("increment"), QStringLiteral("1000") });
        for (QProcess *p : { &a, &b }) {
            QVERIFY(p->waitForFinished(50000));
            QCOMPARE(p->exitCode(), 0);
        }
        QCOMPARE(wait(store_.doc(QStringLiteral("counters/shared")).get())
                     .get(QStringLiteral("value"))
                     .toLongLong(),
            2000);
    }

    void liveQueriesSeeTheOtherProcess()
    {
        QProcess echo;
        // The helper's errors go to this test's output, while its standard output is kept for the
        // readiness wait below.
        echo.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        startHelper(echo, { QStringLiteral("echo"), QStringLiteral("3") });
        // Pings are written only after the helper has printed its first output.
        QVERIFY(echo.waitForReadyRead(20000));
        QStringList pongs;
        QObject context;
        ListenerRegistration reg
            = store_.collection(QStringLiteral("pong"))
                  .addSnapshotListener(&context, [&](const QuerySnapshot &snap) { pongs = ids(snap); });
        for (int i = 0; i < 3; ++i)
            wait(store_.doc(QStringLiteral("ping/m%1").arg(i)).set({ { QStringLiteral("n"), i } }));
        // The helper's live query saw this process's writes; this live query sees the helper's.
        QTRY_COMPARE_WITH_TIMEOUT(
            pongs, (QStringList { QStringLiteral("m0"), QStringLiteral("m1"), QStringLiteral("m2") }), 20000);
        // The helper may have exited already after echoing.
        if (echo.state() != QProcess::NotRunning)
            QVERIFY(echo.waitForFinished(20000));
        QCOMPARE(echo.exitStatus(), QProcess::NormalExit);
        QCOMPARE(echo.exitCode(), 0);
    }

    // Writers killed while they add and remove comments: each comment's count moved in the
    // comment's own transaction, and the asynchronous trigger work they left is finished by the next
    // store instance that installs the triggers. Every count equals a recount; every comment is marked.
    void killedWritersLeaveExactCountersAndFinishedTriggers()
    {
        // Six rounds, killed after 1, 6, 11, 16, 21 and 26 reported writes.
        for (int round = 0; round < 6; ++round) {
            QProcess writer;
            startHelper(writer, { QStringLiteral("comment-loop") });
            QVERIFY(writer.waitForStarted());
            QVERIFY(waitForWrites(writer, 1 + round * 5));
            ::kill(pid_t(writer.processId()), SIGKILL);
            QVERIFY(writer.waitForFinished());
        }
        QProcess finisher;
        // The finisher opens the store once more; the comment above says the unfinished trigger
        // work is finished by such an instance.
        startHelper(finisher, { QStringLiteral("finish") });
        QVERIFY(finisher.waitForFinished(60000));
        QCOMPARE(finisher.exitCode(), 0);
        const FirebaseFirestore admin = store_.admin();
        qint64 comments = 0;
        for (int p = 0; p < 10; ++p) {
            const QString post = QStringLiteral("posts/p%1").arg(p);
            const QuerySnapshot under = wait(admin.collection(post + QStringLiteral("/comments")).get());
            // The stored count must equal the comments actually present under each of the ten
            // posts.
            QCOMPARE(wait(admin.doc(post).get()).get(QStringLiteral("count")).toLongLong(), under.size());
            comments += under.size();
            for (const DocumentSnapshot &comment : under.docs())
                QVERIFY2(wait(admin.doc(QStringLiteral("marks/") + comment.id()).get()).exists(),
                    qPrintable(comment.id()));
        }
        // At least one comment survived, so the loop checked something.
        QVERIFY(comments > 0);
    }

    void aFileThatIsNoDatabaseIsUnavailable()
    {
        // An SQLite file cannot be tested on PostgreSQL.
        if (TestStore::isPostgres())
            QSKIP("the embedded database file");
        const QString file = QDir(test_->folder()).filePath(QStringLiteral("not-a-database.sqlite3"));
        QFile garbage(file);
        QVERIFY(garbage.open(QIODevice::WriteOnly));
        // 8192 bytes of 'x', which SQLite cannot read as a database.
        garbage.write(QByteArray(8192, 'x'));
        garbage.close();
        QCOMPARE(errorCode<FirebaseException>([&] { EmbeddedFirestore::open(file); }),
            QStringLiteral("unavailable"));
        // Nothing was written over it.
        QVERIFY(garbage.open(QIODevice::ReadOnly));
        // The failed open left the file byte for byte as it was.
        QCOMPARE(garbage.readAll(), QByteArray(8192, 'x'));
    }

    void defaultAppSelectsTheEmbeddedServices()
    {
        if (TestStore::isPostgres())
            QSKIP("the default app's store is the embedded one");
        const QString folder = test_->folder();
        // Before initializeApp there is no default store, and instance() throws "unavailable".
        QCOMPARE(errorCode<FirebaseException>([] { FirebaseFirestore::instance(); }),
            QStringLiteral("unavailable"));
        FirebaseApp::setDataFolderOverride(folder);
        FirebaseOptions options;
        options.projectId = QStringLiteral("norvind-test");
        // "file:" names a file under the data folder, which is checked below as documents.sqlite3
        // in the folder.
        options.databaseURL = QStringLiteral("file:documents.sqlite3");
        options.storageBucket = QStringLiteral("file:storage");
        QCOMPARE(QCoro::waitFor(FirebaseApp::initializeApp(options))->dataFolder(), folder);
        const FirebaseFirestore store = FirebaseFirestore::instance();
        wait(store.doc(QStringLiteral("a/b")).set({ { QStringLiteral("x"), 1 } }));
        // The same database as a handle opened on the folder.
        QCOMPARE(wait(store_.doc(QStringLiteral("a/b")).get()).get(QStringLiteral("x")).toLongLong(), 1);
        QVERIFY(QFile::exists(QDir(folder).filePath(QStringLiteral("documents.sqlite3"))));
        // A missing object gives either an error or an empty URL. The lambda turns the error into
        // an empty URL, and either case passes.
        const QUrl missing = [] {
            try {
                return wait(FirebaseStorage::instance().ref(QStringLiteral("poems/x")).getDownloadURL());
            } catch (const FirebaseException &) {
                return QUrl();
            }
        }();
        QVERIFY(missing.isEmpty());
    }
};

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(DocumentStoreTest)
#include "document_store_test.moc"
