// The moderation panel's data against the embedded store: nothing is read for a user who does not
// moderate; waiting poems and pairs newest first with an unreadable one kept deletable; decisions
// refused by the rules show an error and keep the entry; accepted ones leave the list and the live
// count; a deleted submission takes its recording along unless another poem uses it.
#include "admin_panel/moderation_queue.h"
#include "repositories/firestore_repository.h"
#include "support/repository_test_setup.h"
#include "utils/globals.h"

#include <firebase/storage.h>
#include <firebase/store_hooks.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>

using namespace norvind;
using app::LivePagedList;
using app::ModerationKind;
using app::ModerationQueue;
using app::PendingCount;
using app::PoemSubmissionRow;
using testing::SnackBars;
using testing::wait;

namespace {

// Counts every Get or List request that the access rule sees.
std::atomic<int> reads = 0;
std::atomic<bool> refuseWrites = false;
// When set, every read is refused; it makes a pending count fail.
std::atomic<bool> refuseReads = false;

// Counts each read and allows it unless reads are refused; allows every other request unless
// writes are refused.
bool accessRule(const firebase::AccessRequest &r)
{
    using Kind = firebase::AccessRequest::Kind;
    if (r.kind == Kind::Get || r.kind == Kind::List) {
        ++reads;
        return !refuseReads;
    }
    return !refuseWrites;
}

// Entries are dated kStart plus a number of minutes, so a larger minute is newer: minute 3 is
// 09:03.
const QDateTime kStart = QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC);

} // namespace

// init empties both collections and restores the flags before every test, so each test sees only
// what it adds itself.
class ModerationQueueTest : public QObject {
    Q_OBJECT

    firebase::FirebaseFirestore admin() { return testing::embeddedStore().admin(); }

    // Reads the whole collection and then removes its documents one at a time.
    void clear(const QString &collection)
    {
        const firebase::QuerySnapshot all = wait(admin().collection(collection).get());
        for (const auto &doc : all.docs())
            wait(doc.reference().remove());
    }
    // The mediaLink field is stored only when a link is given, so poems without a recording have
    // no such field.
    void addPoem(const QString &id, const QString &title, int minute, bool approved = false,
        const QString &mediaLink = QString())
    {
        // The content holds a backslash followed by n, which the row shows as a real newline, as
        // the test of waiting poems checks.
        QVariantMap data { { "title", title }, { "author", "Author" },
            { "poemContent", "line one\\nline two" }, { "date", kStart.addSecs(60 * minute) },
            { "isApproved", approved } };
        if (!mediaLink.isEmpty())
            data.insert("mediaLink", mediaLink);
        wait(admin().collection("poems").doc(id).set(data));
    }
    void addPair(const QString &id, int minute, bool reviewed = false)
    {
        // The authorEmail field is stored as an explicit null.
        wait(admin()
                 .collection("cleanings")
                 .doc(id)
                 .set({ { "russian", "ru " + id }, { "chechen", "ce " + id },
                     { "authorEmail", QVariant::fromValue(nullptr) }, { "date", kStart.addSecs(60 * minute) },
                     { "isReviewed", reviewed } }));
    }
    static bool exists(firebase::FirebaseFirestore store, const QString &path)
    {
        return wait(store.doc(path).get()).exists();
    }

private Q_SLOTS:
    void initTestCase() { firebase::setAccessRule(testing::embeddedStore(), accessRule); }
    void cleanupTestCase() { testing::releaseStore(); }
    void init()
    {
        // The previous test may have left a flag set: the test of live counts ends with reads
        // refused.
        refuseWrites = refuseReads = false;
        app::session().isAdmin = true;
        clear("poems");
        clear("cleanings");
    }

    void nothingIsReadForOthers()
    {
        addPoem("p1", "Song", 1);
        app::session().isAdmin = false;
        reads = 0;
        app::ModerationAccess access;
        QVERIFY(!access.allowed());
        ModerationQueue queue;
        // Nothing here is created by a QML engine, so componentComplete is called by hand to start
        // the queue and the count.
        queue.componentComplete();
        PendingCount count;
        count.componentComplete();
        // Gives the queue and the count 100 ms to make any read they would make.
        QTest::qWait(100);
        QCOMPARE(reads.load(), 0);
        QCOMPARE(queue.list()->rowCount(), 0);
        QCOMPARE(count.count(), 0);
        QVERIFY(!count.failed());
    }

    // The approved poem is left out, which leaves three rows ordered by date: "new" at minute 3,
    // "broken" at minute 2 and "old" at minute 1.
    void waitingPoemsNewestFirst()
    {
        addPoem("old", "Old", 1);
        // A poem with an empty title is still listed.
        addPoem("new", "", 3);
        addPoem("approved", "Shown elsewhere", 2, true);
        // The title is a number and there is neither author nor content, so this entry keeps its
        // place by date but cannot be read as a submission.
        wait(admin().collection("poems").doc("broken").set(
            { { "title", 7 }, { "isApproved", false }, { "date", kStart.addSecs(60 * 2) } }));
        ModerationQueue queue;
        queue.componentComplete();
        LivePagedList *list = queue.list();
        QTRY_COMPARE(list->status(), LivePagedList::Status::Ready);
        QCOMPARE(list->rowCount(), 3);
        QCOMPARE(list->documentId(0), QStringLiteral("new"));
        QCOMPARE(list->documentId(1), QStringLiteral("broken"));
        // The row of the unreadable entry reports ReadableRole as false.
        QCOMPARE(list->data(list->index(1), LivePagedList::ReadableRole).toBool(), false);
        const auto old = list->data(list->index(2), LivePagedList::EntryRole).value<PoemSubmissionRow>();
        QCOMPARE(old.content, QStringLiteral("line one\nline two"));
        QCOMPARE(old.title, QStringLiteral("Old"));
        // The unreadable one holds an empty row of the same type.
        QCOMPARE(list->data(list->index(1), LivePagedList::EntryRole).metaType(),
            QMetaType::fromType<PoemSubmissionRow>());

        // The unreadable submission can still be deleted.
        QVERIFY(wait(queue.deciding("broken", false)));
        // Deleting the entry removes its row from the live list, which goes from three rows to
        // two.
        QTRY_COMPARE(list->rowCount(), 2);
    }

    // One row for each decision, accept or delete, on each of the two kinds.
    void refusedDecisionsKeepTheEntry_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("accept");
        QTest::newRow("accept a poem") << int(ModerationKind::Poems) << true;
        QTest::newRow("delete a poem") << int(ModerationKind::Poems) << false;
        QTest::newRow("accept a pair") << int(ModerationKind::Cleans) << true;
        QTest::newRow("delete a pair") << int(ModerationKind::Cleans) << false;
    }
    void refusedDecisionsKeepTheEntry()
    {
        QFETCH(int, kind);
        QFETCH(bool, accept);
        addPoem("w1", "Song", 1);
        // The same id is used in both collections; the queue's kind decides which document the
        // decision reaches.
        addPair("w1", 1);
        ModerationQueue queue;
        // The data column holds the kind as an int, so it is cast back here.
        queue.setKind(ModerationKind::Kind(kind));
        queue.componentComplete();
        QTRY_COMPARE(queue.list()->rowCount(), 1);

        refuseWrites = true;
        SnackBars snacks;
        // A refused decision resolves to false and shows exactly one error snack.
        QVERIFY(!wait(queue.deciding("w1", accept)));
        QCOMPARE(snacks.shown.size(), 1);
        QCOMPARE(snacks.shown.first().first, QStringLiteral("error"));
        // A 50 ms pause leaves room for a wrongful removal to show before the row is checked.
        QTest::qWait(50);
        QCOMPARE(queue.list()->rowCount(), 1);

        refuseWrites = false;
        // The same decision succeeds once writes are allowed again.
        QVERIFY(wait(queue.deciding("w1", accept)));
        QTRY_COMPARE(queue.list()->rowCount(), 0);
        const QString path
            = (kind == int(ModerationKind::Poems) ? "poems/" : "cleanings/") + QStringLiteral("w1");
        // The row leaves the list in both cases, but only an accepted entry's document is still in
        // the store.
        QCOMPARE(exists(admin(), path), accept);
        // Still one snack: a decision that succeeds adds none.
        QCOMPARE(snacks.shown.size(), 1);
    }

    void countsFollowLive()
    {
        addPair("c1", 1);
        addPair("c2", 2);
        addPair("done", 3, true);
        PendingCount count;
        count.setKind(ModerationKind::Cleans);
        // Nothing is read before componentComplete, so the count starts at zero.
        QCOMPARE(count.count(), 0);
        count.componentComplete();
        // The reviewed pair "done" is not counted, which leaves c1 and c2.
        QTRY_COMPARE(count.count(), 2);
        addPair("c3", 4);
        QTRY_COMPARE(count.count(), 3);
        // Marking c1 as reviewed takes it out of the live count, from three to two.
        wait(admin().doc("cleanings/c1").update({ { "isReviewed", true } }));
        QTRY_COMPARE(count.count(), 2);
        QVERIFY(!count.failed());

        refuseReads = true;
        PendingCount refused;
        // A new count whose reads are all refused reports failed instead of a number.
        refused.componentComplete();
        QTRY_VERIFY(refused.failed());
    }

    void deletedSubmissionTakesItsRecording()
    {
        QTemporaryDir dir;
        // The same small local file is uploaded under two names.
        QFile bytes(dir.filePath("audio"));
        QVERIFY(bytes.open(QIODevice::WriteOnly));
        bytes.write("recording");
        bytes.close();
        const auto storage = firebase::FirebaseStorage::instance();
        // Recordings are stored under unique names, not under the poem's title.
        const auto alone = storage.ref("poems").child("5c1e0c7a-8d4b-4a57-9a3e-0f6d2f1b9c11");
        const auto shared = storage.ref("poems").child("Shared");
        wait(alone.putFile(bytes.fileName()));
        wait(shared.putFile(bytes.fileName()));
        const QString aloneLink = wait(alone.getDownloadURL()).toString();
        const QString sharedLink = wait(shared.getDownloadURL()).toString();
        // "a" has a recording of its own, while the waiting "s" and the approved "s2" share one
        // link.
        addPoem("a", "Alone", 1, false, aloneLink);
        addPoem("s", "Shared", 2, false, sharedLink);
        addPoem("s2", "Shared", 3, true, sharedLink);

        // Deleting "a" also removes its recording, so asking for its download URL then fails with
        // object-not-found.
        QVERIFY(wait(app::FirestoreRepository::instance().deletePoemSubmission("a")));
        QCOMPARE(testing::errorCode<firebase::FirebaseException>([&] { wait(alone.getDownloadURL()); }),
            QStringLiteral("object-not-found"));
        // Another poem still plays the shared recording.
        QVERIFY(wait(app::FirestoreRepository::instance().deletePoemSubmission("s")));
        // After "s" is deleted, the shared download URL still points to a local file that exists,
        // because "s2" still uses it.
        QVERIFY(QFile::exists(QUrl(wait(shared.getDownloadURL())).toLocalFile()));
    }
};

QTEST_GUILESS_MAIN(ModerationQueueTest)
#include "moderation_queue_test.moc"
