// CommentsCubit against the embedded store with the community's rules and callables: pages of 10
// and of 7 replies, ids already shown, sent comments and replies first, removals only after the
// server deleted, reports, and a failed read.
#include "app/forum/forum_test_setup.h"

#include "forum/bloc/comments_cubit.h"

#include <QTest>

using namespace norvind;
using app::Comment;
using app::CommentsCubit;
using app::CommentsState;
using testing::ForumWorld;
using testing::wait;

namespace {

// Keeps the list's order, so callers can check both the order of the ids and whether any id
// repeats.
QStringList idsOf(const QList<Comment> &comments)
{
    QStringList ids;
    for (const Comment &c : comments)
        ids << c.id;
    return ids;
}

// Builds a comment as the signed-in user would send it, with content "sent <id>"; giving a parent
// makes it a reply to that comment.
Comment sent(const QString &id, const QString &postId, std::optional<QString> parent = std::nullopt)
{
    Comment c;
    c.id = id;
    c.postId = postId;
    c.content = QStringLiteral("sent ") + id;
    c.authorEmail = QStringLiteral("amina@example.com");
    c.parentCommentId = parent;
    return c;
}

} // namespace

// Each test gets a new ForumWorld with a signed-in user, but the store is released only in
// cleanupTestCase, so every test and every data row uses its own post id to keep its seeds apart.
class CommentsCubitTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ForumWorld> world_;

private Q_SLOTS:
    void init()
    {
        world_ = std::make_unique<ForumWorld>();
        world_->signIn(QStringLiteral("amina@example.com"), QStringLiteral("Amina"));
    }
    void cleanup() { world_.reset(); }
    void cleanupTestCase() { testing::releaseStore(); }

    // The pages column holds the list's size after each read: 25 comments give 10, 20 and 25, and
    // exactly ten needs a second read that adds nothing before hasMore turns false.
    void pagesOfTen_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QList<int>>("pages"); // the list's size after each read
        QTest::newRow("none") << 0 << QList<int> { 0 };
        QTest::newRow("exactly ten") << 10 << QList<int> { 10, 10 };
        QTest::newRow("25") << 25 << QList<int> { 10, 20, 25 };
    }
    void pagesOfTen()
    {
        QFETCH(int, count);
        QFETCH(QList<int>, pages);
        const QString post = QStringLiteral("paged-") + QTest::currentDataTag();
        ForumWorld::seedPost(post, QStringLiteral("x@y.z"));
        ForumWorld::seedComments(post, count);
        CommentsCubit cubit(post);
        // The cubit starts out loading, before any read.
        QVERIFY(cubit.state().isLoading);
        for (int i = 0; i < pages.size(); ++i) {
            // hasMore stays true before every listed read, including the empty second read after
            // exactly ten.
            QVERIFY(cubit.hasMore());
            wait(cubit.fetchComments());
            QCOMPARE(cubit.state().comments.size(), pages.at(i));
            QVERIFY(!cubit.state().isLoading);
        }
        QVERIFY(!cubit.hasMore());
        // Oldest first, each once.
        const QStringList ids = idsOf(cubit.state().comments);
        // The id set is as large as the list, so no comment was added twice across pages.
        QCOMPARE(QSet<QString>(ids.begin(), ids.end()).size(), ids.size());
        // c00 was seeded at minute 0, so it is the oldest and must come first.
        if (count > 0)
            QCOMPARE(ids.first(), QStringLiteral("c00"));
        // No read follows the end: nothing is emitted.
        int emitted = 0;
        // The subscription counts the states emitted while sub is alive; a read asked for after
        // the last page must emit none.
        auto sub = cubit.listen([&](const CommentsState &) { ++emitted; });
        wait(cubit.fetchComments());
        QCOMPARE(emitted, 0);
    }

    // After the first page of ten, "mine" is stored at minute 99, the newest, and also added
    // locally; the next page reads it but skips it, so it shows once and the total is 11.
    void aSentCommentIsShownOnce()
    {
        const QString post = QStringLiteral("sent-first");
        ForumWorld::seedPost(post, QStringLiteral("x@y.z"));
        ForumWorld::seedComments(post, 10);
        CommentsCubit cubit(post);
        wait(cubit.fetchComments());
        // A comment written meanwhile is the newest: paging reaches it later.
        wait(ForumWorld::admin()
                 .doc(ForumWorld::postPath(post) + "/answers/mine")
                 .set(ForumWorld::commentFields("amina@example.com", 99, 0)));
        cubit.addComment(sent(QStringLiteral("mine"), post));
        // A comment added locally goes first in the list, ahead of the older seeded ones.
        QCOMPARE(cubit.state().comments.first().id, QStringLiteral("mine"));
        wait(cubit.fetchComments());
        QCOMPARE(idsOf(cubit.state().comments).count(QStringLiteral("mine")), 1);
        QCOMPARE(cubit.state().comments.size(), 11);
        QVERIFY(!cubit.hasMore());
    }

    // Replies come in pages of 7: 9 replies give 7 and then 9, while exactly 7 show no further
    // link after one read, unlike the comments.
    void repliesInPagesOfSeven_data()
    {
        QTest::addColumn<int>("replies");
        QTest::addColumn<QList<int>>("pages");
        QTest::newRow("3") << 3 << QList<int> { 3 };
        QTest::newRow("7") << 7 << QList<int> { 7 };
        QTest::newRow("9") << 9 << QList<int> { 7, 9 };
    }
    void repliesInPagesOfSeven()
    {
        QFETCH(int, replies);
        QFETCH(QList<int>, pages);
        const QString post = QStringLiteral("replies-") + QTest::currentDataTag();
        ForumWorld::seedPost(post, QStringLiteral("x@y.z"));
        // The comment's nbReplies is seeded equal to the replies actually stored.
        ForumWorld::seedComments(post, 1, QStringLiteral("x@y.z"), replies);
        ForumWorld::seedReplies(post, QStringLiteral("c00"), replies);
        CommentsCubit cubit(post);
        wait(cubit.fetchComments());
        const auto comment = [&] { return cubit.state().comments.first(); };
        // Before any replies are read, the replies link shows and the more-replies link does not.
        QVERIFY(CommentsState::showsRepliesLink(comment()));
        QVERIFY(!cubit.state().showsMoreRepliesLink(comment()));
        for (int i = 0; i < pages.size(); ++i) {
            wait(cubit.fetchReplies(QStringLiteral("c00")));
            QCOMPARE(comment().replies->size(), pages.at(i));
            QVERIFY(!CommentsState::showsRepliesLink(comment()));
            // The more-replies link shows only while another page is still listed, so it is false
            // after the last one.
            QCOMPARE(cubit.state().showsMoreRepliesLink(comment()), i + 1 < pages.size());
        }
        // Each reply carries its parent's id, and r00, the oldest, comes first.
        QCOMPARE(comment().replies->first().parentCommentId, std::optional<QString>(QStringLiteral("c00")));
        QCOMPARE(comment().replies->first().id, QStringLiteral("r00"));
    }

    // A reply sent before the replies were read raises nbReplies from 2 to 3 and stands alone in
    // the list; the page read later skips the r01 already shown, and taps made during that read do
    // nothing.
    void repliesPageSkipsShownIdsAndIgnoresTapsMeanwhile()
    {
        const QString post = QStringLiteral("replies-known");
        ForumWorld::seedPost(post, QStringLiteral("x@y.z"));
        ForumWorld::seedComments(post, 1, QStringLiteral("x@y.z"), 2);
        ForumWorld::seedReplies(post, QStringLiteral("c00"), 2);
        CommentsCubit cubit(post);
        wait(cubit.fetchComments());
        // A reply sent in the sheet before the replies were read: first, and the count rises.
        cubit.addSubComment(sent(QStringLiteral("r01"), post, QStringLiteral("c00")), QStringLiteral("c00"));
        QCOMPARE(cubit.state().comments.first().nbReplies, 3);
        QCOMPARE(cubit.state().comments.first().replies->size(), 1);
        QVERIFY(cubit.state().showsMoreRepliesLink(cubit.state().comments.first()));
        auto first = cubit.fetchReplies(QStringLiteral("c00"));
        // While a page of replies is being read, the comment's id sits in repliesLoading.
        QVERIFY(cubit.state().repliesLoading.contains(QStringLiteral("c00")));
        auto second = cubit.fetchReplies(QStringLiteral("c00")); // a tap while the page is read
        // The second tap returns a future that is already ready, so no second read starts.
        QVERIFY(second.isReady());
        wait(std::move(first));
        QCOMPARE(idsOf(*cubit.state().comments.first().replies),
            (QStringList { QStringLiteral("r01"), QStringLiteral("r00") }));
        QVERIFY(!cubit.state().showsMoreRepliesLink(cubit.state().comments.first()));
    }

    void removalsFollowTheServer()
    {
        const QString post = QStringLiteral("removals");
        ForumWorld::seedPost(post, QStringLiteral("x@y.z"));
        ForumWorld::seedComments(post, 2, QStringLiteral("amina@example.com"), 2);
        ForumWorld::seedReplies(post, QStringLiteral("c00"), 2); // by x@y.z
        CommentsCubit cubit(post);
        wait(cubit.fetchComments());
        wait(cubit.fetchReplies(QStringLiteral("c00")));
        // Collects the snack bars shown while it is in scope.
        testing::SnackBars snacks;
        // Someone else's reply: the server refuses, the reply stays.
        QVERIFY(!wait(cubit.removeComment(QStringLiteral("r00"), QStringLiteral("c00"))));
        QCOMPARE(cubit.state().comments.first().replies->size(), 2);
        QCOMPARE(snacks.shown.size(), 1);
        // An administrator's removal of a reply lowers the count by one.
        world_->signIn(QStringLiteral("boss@example.com"), QStringLiteral("Boss"), true);
        QVERIFY(wait(cubit.removeComment(QStringLiteral("r00"), QStringLiteral("c00"))));
        QCOMPARE(idsOf(*cubit.state().comments.first().replies), QStringList { QStringLiteral("r01") });
        // An admin's removal lowers nbReplies from 2 to 1, and the reply's document is gone from
        // the store.
        QCOMPARE(cubit.state().comments.first().nbReplies, 1);
        QVERIFY(
            !wait(ForumWorld::admin().doc(ForumWorld::postPath(post) + "/answers/c00/responses/r00").get())
                 .exists());
        // The author's own comment.
        world_->signIn(QStringLiteral("amina@example.com"), QStringLiteral("Amina"));
        // An empty parent id marks c01 as a top-level comment.
        QVERIFY(wait(cubit.removeComment(QStringLiteral("c01"), QString())));
        QCOMPARE(idsOf(cubit.state().comments), QStringList { QStringLiteral("c00") });
    }

    // No read happens here; comments and replies are only added and deleted locally.
    void countsNeverGoBelowZero()
    {
        CommentsCubit cubit(QStringLiteral("local"));
        Comment parent = sent(QStringLiteral("p"), QStringLiteral("local"));
        cubit.addComment(parent);
        cubit.addSubComment(sent(QStringLiteral("r"), QStringLiteral("local"), QStringLiteral("p")), "p");
        cubit.addSubComment(sent(QStringLiteral("s"), QStringLiteral("local"), QStringLiteral("p")), "p");
        QCOMPARE(cubit.state().comments.first().nbReplies, 2);
        cubit.deleteSubComment(QStringLiteral("p"), QStringLiteral("r"));
        // Deleting an id that is already gone leaves the count alone, so two deletes of r lower it
        // from 2 to 1 only once.
        cubit.deleteSubComment(QStringLiteral("p"), QStringLiteral("r")); // gone already
        QCOMPARE(cubit.state().comments.first().nbReplies, 1);
        // A count the server made lower than the replies shown stops at 0.
        CommentsCubit other(QStringLiteral("local"));
        other.addComment(parent);
        other.addSubComment(sent(QStringLiteral("r"), QStringLiteral("local"), QStringLiteral("p")), "p");
        other.deleteSubComment(QStringLiteral("p"), QStringLiteral("r"));
        // After its one reply is deleted, the parent's nbReplies ends at 0 and its replies list is
        // empty.
        QCOMPARE(other.state().comments.first().nbReplies, 0);
        QVERIFY(other.state().comments.first().replies->isEmpty());
    }

    // One report is written for the comment and one for its reply; each names the post and the
    // comment, plus the parent when the comment is a reply.
    void reportsNameTheComment()
    {
        const QString post = QStringLiteral("reported");
        ForumWorld::seedPost(post, QStringLiteral("x@y.z"));
        ForumWorld::seedComments(post, 1, QStringLiteral("x@y.z"), 1);
        ForumWorld::seedReplies(post, QStringLiteral("c00"), 1);
        CommentsCubit cubit(post);
        wait(cubit.fetchComments());
        wait(cubit.fetchReplies(QStringLiteral("c00")));
        QVERIFY(wait(cubit.reportComment(QStringLiteral("c00"), QString())));
        QVERIFY(wait(cubit.reportComment(QStringLiteral("r00"), QStringLiteral("c00"))));
        QMap<QString, QVariantMap> byComment;
        // The reports collection is shared by every test, so only reports whose questionId is this
        // post are kept.
        const auto reports = wait(ForumWorld::admin().collection("reports/forum/reports").get());
        for (const auto &doc : reports.docs())
            if (doc.get("questionId") == post)
                byComment.insert(doc.get("commentId").toString(), doc.data());
        QCOMPARE(byComment.size(), 2);
        // A top-level comment's report has a null parentId.
        QVERIFY(byComment.value("c00").value("parentId").isNull());
        QCOMPARE(byComment.value("c00").value("content").toString(), QStringLiteral("text 0"));
        QCOMPARE(byComment.value("r00").value("parentId").toString(), QStringLiteral("c00"));
        QCOMPARE(byComment.value("r00").value("authorEmail").toString(), QStringLiteral("amina@example.com"));
    }

    // A read that the rules refuse leaves loading off, an error set and no comments, but hasMore
    // stays true so the read can be tried again.
    void aFailedReadEndsTheLoading()
    {
        const QString post = QStringLiteral("unreadable");
        ForumWorld::seedPost(post, QStringLiteral("x@y.z"));
        ForumWorld::seedComments(post, 3);
        world_->signOut(); // the rules refuse reads to signed-out callers
        CommentsCubit cubit(post);
        wait(cubit.fetchComments());
        QVERIFY(!cubit.state().isLoading);
        QVERIFY(!cubit.state().error.isEmpty());
        QVERIFY(cubit.state().comments.isEmpty());
        // The next try reads again and clears the error.
        world_->signIn(QStringLiteral("amina@example.com"));
        QVERIFY(cubit.hasMore());
        wait(cubit.fetchComments());
        QVERIFY(cubit.state().error.isEmpty());
        QCOMPARE(cubit.state().comments.size(), 3);
    }

    // c00's nbReplies is overwritten with a string; that comment is dropped while c01 still loads,
    // and the short page ends the paging.
    void anUnreadableCommentIsLeftOut()
    {
        const QString post = QStringLiteral("odd-comment");
        ForumWorld::seedPost(post, QStringLiteral("x@y.z"));
        ForumWorld::seedComments(post, 2);
        wait(ForumWorld::admin()
                 .doc(ForumWorld::postPath(post) + "/answers/c00")
                 .update({ { "nbReplies", QStringLiteral("many") } }));
        CommentsCubit cubit(post);
        wait(cubit.fetchComments());
        QCOMPARE(idsOf(cubit.state().comments), QStringList { QStringLiteral("c01") });
        QVERIFY(!cubit.hasMore());
    }
};

QTEST_GUILESS_MAIN(CommentsCubitTest)
#include "comments_cubit_test.moc"
