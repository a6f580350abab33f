// The like control of a post: the stored flag, its own count, and the server's count of the users
// who like the post, which never goes below zero.
#include "app/forum/forum_test_setup.h"

#include "core/locator.h"
#include "forum/widgets/post_like_controller.h"
#include "repositories/firestore_repository.h"

#include <firebase/functions.h>
#include <plugins/preferences.h>

#include <QTemporaryDir>
#include <QTest>

using namespace norvind;
using app::PostLikeController;
using testing::ForumWorld;
using testing::wait;

class PostLikeControllerTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    std::unique_ptr<plugins::PreferenceStore> prefs_;

    qint64 serverLikes(const QString &postId)
    {
        return wait(ForumWorld::admin().doc(ForumWorld::postPath(postId)).get()).get("likes").toLongLong();
    }

private Q_SLOTS:
    void initTestCase()
    {
        prefs_ = std::make_unique<plugins::PreferenceStore>(dir_.filePath("prefs.json"));
        app::locator.registerSingleton(prefs_.get());
    }
    void cleanupTestCase()
    {
        app::locator.reset();
        testing::releaseStore();
    }

    void likedEarlierAtZero()
    {
        ForumWorld world;
        world.signIn(QStringLiteral("amina@example.com"));
        ForumWorld::seedPost(QStringLiteral("zero"), QStringLiteral("x@y.z"), 0);
        prefs_->setBool(QStringLiteral("liked_zero"), true);
        PostLikeController like;
        like.start(QStringLiteral("zero"), 0);
        QVERIFY(like.liked());
        like.toggleLikePost();
        QVERIFY(!like.liked());
        QCOMPARE(like.likeCount(), 0);
        QCOMPARE(prefs_->getBool(QStringLiteral("liked_zero")), std::optional<bool>(false));
        wait(like.lastWrite());
        QCOMPARE(serverLikes(QStringLiteral("zero")), 0); // an unlike without a like changes nothing
        like.toggleLikePost();
        QVERIFY(like.liked());
        QCOMPARE(like.likeCount(), 1);
        wait(like.lastWrite());
        QCOMPARE(serverLikes(QStringLiteral("zero")), 1);
    }

    void twoTapsEndAsTheyBegan()
    {
        ForumWorld world;
        world.signIn(QStringLiteral("amina@example.com"));
        ForumWorld::seedPost(QStringLiteral("twice"), QStringLiteral("x@y.z"), 4);
        PostLikeController like;
        like.start(QStringLiteral("twice"), 4);
        QVERIFY(!like.liked());
        like.toggleLikePost();
        QCOMPARE(like.likeCount(), 5);
        wait(like.lastWrite());
        QCOMPARE(serverLikes(QStringLiteral("twice")), 5);
        like.toggleLikePost();
        QCOMPARE(like.likeCount(), 4);
        wait(like.lastWrite());
        QCOMPARE(serverLikes(QStringLiteral("twice")), 4);
        QCOMPARE(prefs_->getBool(QStringLiteral("liked_twice")), std::optional<bool>(false));
        // A new control reads the flag and takes the post's count.
        PostLikeController again;
        again.start(QStringLiteral("twice"), 4);
        QVERIFY(!again.liked());
    }

    // Another device of the same user liked the post: a tap here does not count it twice; the heart
    // fills with the server's count and the device keeps the flag; the next tap is the user's unlike.
    void aLikeFromAnotherDeviceShowsTheServersCount()
    {
        ForumWorld world;
        world.signIn(QStringLiteral("amina@example.com"));
        ForumWorld::seedPost(QStringLiteral("elsewhere"), QStringLiteral("x@y.z"), 1);
        wait(app::FirestoreRepository::instance().incrementLikesOfQuestion(QStringLiteral("elsewhere")));
        QCOMPARE(serverLikes(QStringLiteral("elsewhere")), 2);
        PostLikeController like;
        like.start(QStringLiteral("elsewhere"), 2); // the server's count, as the list shows it
        QVERIFY(!like.liked());
        like.toggleLikePost();
        wait(like.lastWrite());
        QVERIFY(like.liked());
        QCOMPARE(like.likeCount(), 2);
        QCOMPARE(serverLikes(QStringLiteral("elsewhere")), 2);
        QCOMPARE(prefs_->getBool(QStringLiteral("liked_elsewhere")), std::optional<bool>(true));
        like.toggleLikePost();
        wait(like.lastWrite());
        QVERIFY(!like.liked());
        QCOMPARE(like.likeCount(), 1);
        QCOMPARE(serverLikes(QStringLiteral("elsewhere")), 1);
    }

    // The device's flag says liked but the server holds no like of this user (another account liked
    // it on this device): the unlike changes nothing there, and the server's count shows.
    void anUnlikeTheServerHoldsNoLikeForShowsItsCount()
    {
        ForumWorld world;
        world.signIn(QStringLiteral("amina@example.com"));
        ForumWorld::seedPost(QStringLiteral("other"), QStringLiteral("x@y.z"), 3);
        prefs_->setBool(QStringLiteral("liked_other"), true);
        PostLikeController like;
        like.start(QStringLiteral("other"), 3);
        like.toggleLikePost();
        wait(like.lastWrite());
        QVERIFY(!like.liked());
        QCOMPARE(like.likeCount(), 3);
        QCOMPARE(serverLikes(QStringLiteral("other")), 3);
    }

    // The database is down: the heart and the count go back and the user is told.
    void aLikeThatFailsIsPutBackAndTold()
    {
        ForumWorld world;
        world.signIn(QStringLiteral("amina@example.com"));
        ForumWorld::seedPost(QStringLiteral("down"), QStringLiteral("x@y.z"), 2);
        firebase::registerCallable(QStringLiteral("europe-central2"), QStringLiteral("onIncrementPostLikes"),
            [](firebase::CallableContext, QVariant) -> QCoro::Task<QVariant> {
                throw firebase::FirebaseException(
                    QStringLiteral("unavailable"), QStringLiteral("The database cannot be reached."));
                co_return QVariant();
            });
        testing::SnackBars snacks;
        PostLikeController like;
        like.start(QStringLiteral("down"), 2);
        like.toggleLikePost();
        wait(like.lastWrite());
        QVERIFY(!like.liked());
        QCOMPARE(like.likeCount(), 2);
        QCOMPARE(prefs_->getBool(QStringLiteral("liked_down")), std::optional<bool>(false));
        QTRY_COMPARE(snacks.shown.size(), 1);
        QCOMPARE(snacks.shown.first().first, QStringLiteral("error"));
        QCOMPARE(serverLikes(QStringLiteral("down")), 2);
    }
};

QTEST_GUILESS_MAIN(PostLikeControllerTest)
#include "post_like_controller_test.moc"
