// The forum screen's holder: the order menu and its queries, selection, the deletion of the
// selected posts with its outcome, and which post ids from a location open their comments.
#include "app/forum/forum_test_setup.h"

#include "forum/screens/forum_screen_controller.h"

#include "support/interface_texts.h"

#include <QSignalSpy>
#include <QTest>

using namespace norvind;
using app::ForumScreenController;
using Filter = app::ForumScreenController::FilterType;
using testing::ForumWorld;
using testing::SnackBars;
using testing::wait;

class ForumScreenControllerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once after the last test function, so the store the tests share is released only when
    // none of them needs it any more.
    void cleanupTestCase() { testing::releaseStore(); }

    // Runs first, on a forum without posts.
    void pagesOfFifteen()
    {
        ForumWorld world;
        world.signIn(QStringLiteral("amina@example.com"));
        // The ids are padded to two digits, page00 to page14, and the check below expects page14,
        // the last one seeded, at the top of the list.
        for (int i = 0; i < 15; ++i)
            ForumWorld::seedPost(QStringLiteral("page%1").arg(i, 2, 10, QLatin1Char('0')), "x@y.z", 0, i);
        ForumScreenController forum;
        app::LivePagedList *posts = forum.posts();
        // Loading is asynchronous, so QTRY_COMPARE polls until the first page reports Ready before
        // any row is read.
        QTRY_COMPARE(posts->status(), app::LivePagedList::Status::Ready);
        // Exactly 15: all of them, and no second page.
        QCOMPARE(posts->rowCount(), 15);
        QVERIFY(!posts->hasMore());
        QCOMPARE(posts->documentId(0), QStringLiteral("page14")); // newest first
        // A 16th: 15 shown until the last one is built, then the rest.
        ForumWorld::seedPost(QStringLiteral("page15"), "x@y.z", 0, 15);
        QTRY_VERIFY(posts->hasMore());
        QCOMPARE(posts->rowCount(), 15);
        QCOMPARE(posts->documentId(0), QStringLiteral("page15"));
        posts->entryBuilt(14);
        QTRY_COMPARE(posts->rowCount(), 16);
        QVERIFY(!posts->hasMore());
        // Another order follows another query from its first page.
        forum.chooseOrder("Date");
        QTRY_COMPARE(posts->rowCount(), 15);
        QCOMPARE(posts->documentId(0), QStringLiteral("page00"));
        QVERIFY(posts->hasMore());
        // An unreadable post is left out of what the cards show, the others stay.
        wait(ForumWorld::admin().doc(ForumWorld::postPath("page00")).update({ { "likes", "many" } }));
        QTRY_VERIFY(!posts->data(posts->index(0), app::LivePagedList::ReadableRole).toBool());
        QVERIFY(posts->data(posts->index(1), app::LivePagedList::ReadableRole).toBool());
        // All 16 posts are removed so that the later tests start on a forum without them.
        for (int i = 0; i < 16; ++i)
            wait(ForumWorld::admin()
                     .doc(ForumWorld::postPath(QStringLiteral("page%1").arg(i, 2, 10, QLatin1Char('0'))))
                     .remove());
    }

    // Each row gives the menu items chosen in order and then the filter, sort field and direction
    // expected; Date twice returns to descending, and Date after Likes gives the descending date
    // order rather than ascending.
    void orderMenu_data()
    {
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<Filter>("filter");
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("descending");
        QTest::newRow("at first") << QStringList {} << Filter::DescendingDate << "createdAt" << true;
        QTest::newRow("Date") << QStringList { "Date" } << Filter::AscendingDate << "createdAt" << false;
        QTest::newRow("Date twice") << QStringList { "Date", "Date" } << Filter::DescendingDate << "createdAt"
                                    << true;
        QTest::newRow("Likes") << QStringList { "Likes" } << Filter::Likes << "likes" << true;
        QTest::newRow("Comments") << QStringList { "Comments" } << Filter::Comments << "nbComments" << true;
        QTest::newRow("Likes then Date")
            << QStringList { "Likes", "Date" } << Filter::DescendingDate << "createdAt" << true;
    }
    void orderMenu()
    {
        QFETCH(QStringList, items);
        QFETCH(Filter, filter);
        QFETCH(QString, field);
        QFETCH(bool, descending);
        // Only the query is built here, so the embedded store is enough and no user is signed in.
        testing::embeddedStore();
        ForumScreenController forum;
        for (const QString &item : items)
            forum.chooseOrder(item);
        QCOMPARE(forum.filter(), filter);
        // The query names only the posts collection and an order, with no filters and no limit.
        const firebase::Query query = forum.postsQuery();
        QCOMPARE(query.collectionPath(), QStringLiteral("questions/chechen/hattarsh"));
        QVERIFY(query.filters().isEmpty());
        QVERIFY(!query.limitCount());
        QCOMPARE(query.order()->field, field);
        QCOMPARE(query.order()->descending, descending);
        // filterText gives the enum value as qualified text, for example "FilterType.Likes".
        QCOMPARE(ForumScreenController::filterText(Filter::Likes), QStringLiteral("FilterType.Likes"));
    }

    // Toggling an id that is already selected removes it, so b, a, c, a leaves b then c in the
    // order they were chosen; leaving selection mode empties the selection.
    void selection()
    {
        ForumScreenController forum;
        forum.toggleSelectionMode();
        QVERIFY(forum.selectionMode());
        forum.togglePostSelection("b");
        forum.togglePostSelection("a");
        forum.togglePostSelection("c");
        forum.togglePostSelection("a");
        QCOMPARE(forum.selectedIds(), (QStringList { "b", "c" }));
        forum.toggleSelectionMode();
        QVERIFY(!forum.selectionMode());
        QVERIFY(forum.selectedIds().isEmpty());
    }

    // An administrator may delete every post; without that right the post by another author,
    // del-other, is refused and stays.
    void deletionOutcome_data()
    {
        QTest::addColumn<bool>("admin");
        QTest::addColumn<QStringList>("left"); // posts still selected and stored
        QTest::newRow("all deleted") << true << QStringList {};
        QTest::newRow("one refused") << false << QStringList { "del-other" };
    }
    void deletionOutcome()
    {
        QFETCH(bool, admin);
        QFETCH(QStringList, left);
        const auto texts = testing::englishInterfaceTexts();
        ForumWorld world;
        world.signIn(QStringLiteral("amina@example.com"), QStringLiteral("Amina"), admin);
        const QStringList ids { "del-mine1", "del-other", "del-mine2" };
        for (const QString &id : ids)
            ForumWorld::seedPost(id, id == "del-other" ? "eve@example.com" : "amina@example.com");
        ForumScreenController forum;
        forum.toggleSelectionMode();
        for (const QString &id : ids)
            forum.togglePostSelection(id);
        SnackBars snacks;
        QSignalSpy changes(&forum, &ForumScreenController::selectionChanged);
        // The task is created here and awaited later, so deleting is already true before the wait.
        auto deleting = forum.deletePostsTask(ids);
        QVERIFY(forum.deleting());
        // The selection may change meanwhile; only the kept ids are deleted.
        forum.togglePostSelection("del-mine1");
        wait(std::move(deleting));
        QVERIFY(!forum.deleting());
        for (const QString &id : ids)
            QCOMPARE(
                wait(ForumWorld::admin().doc(ForumWorld::postPath(id)).get()).exists(), left.contains(id));
        // Afterwards the selection holds just the posts that still exist, and selection mode stays
        // on only while some remain.
        QCOMPARE(forum.selectedIds(), left);
        QCOMPARE(forum.selectionMode(), !left.isEmpty());
        QVERIFY(!snacks.shown.isEmpty());
        if (left.isEmpty()) {
            QCOMPARE(
                snacks.shown.last(), qMakePair(QStringLiteral("success"), QStringLiteral("Posts deleted")));
        } else {
            QCOMPARE(snacks.shown.last().first, QStringLiteral("error"));
            // The error counts the refused posts against all those asked for, here one of three.
            QCOMPARE(snacks.shown.last().second, QStringLiteral("1 of 3 posts could not be deleted"));
        }
    }

    // Only a single path segment opens comments; an empty id, one with a slash, "." and ".." are
    // refused.
    void postIdsFromALocation_data()
    {
        QTest::addColumn<QString>("postId");
        QTest::addColumn<bool>("opens");
        QTest::newRow("an id") << "Zx81abc" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("two segments") << "a/b" << false;
        QTest::newRow("dot") << "." << false;
        QTest::newRow("dots") << ".." << false;
    }
    void postIdsFromALocation()
    {
        QFETCH(QString, postId);
        QFETCH(bool, opens);
        // isPostId is static, so it is checked without a controller or a store.
        QCOMPARE(ForumScreenController::isPostId(postId), opens);
    }
};

// QTEST_GUILESS_MAIN runs these tests without a GUI application, since no view is shown here.
QTEST_GUILESS_MAIN(ForumScreenControllerTest)
#include "forum_screen_controller_test.moc"
