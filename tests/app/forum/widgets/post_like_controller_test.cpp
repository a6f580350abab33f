// The like control of a post: the stored flag, its own count, and the server's count of the users
// who like the post, which never goes below zero.
#include "app/forum/forum_test_setup.h"

#include "core/locator.h"
#include "forum/widgets/post_like_controller.h"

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
};

QTEST_GUILESS_MAIN(PostLikeControllerTest)
#include "post_like_controller_test.moc"
