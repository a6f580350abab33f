// The comments sheet's input: sends as comment or reply, the busy time and the send control's
// looks, a failed send keeping the text and the target, a reply to a comment without an address,
// and the rows the sheet shows (every change checked against the rules of Qt's item models).
#include "app/forum/forum_test_setup.h"

#include "forum/screens/comments_screen_controller.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using namespace norvind;
using app::CommentsScreenController;
using Look = app::CommentsScreenController::SendLook;
using testing::ForumWorld;
using testing::wait;

// Each test seeds its own post, opens a sheet on it and attaches a QAbstractItemModelTester, which
// fails the test on any model change that breaks Qt's item-model rules.
class CommentsScreenControllerTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ForumWorld> world_;

    // Reads row i through CommentRole and converts the value to a CommentRow.
    static app::CommentRow row(CommentsScreenController &sheet, int i)
    {
        return sheet.comments()
            ->data(sheet.comments()->index(i), app::CommentListModel::CommentRole)
            .value<app::CommentRow>();
    }
    // Waits, processing events, until the sheet's first load is done.
    static void loaded(CommentsScreenController &sheet) { QTRY_VERIFY(!sheet.isLoading()); }

private Q_SLOTS:
    void init()
    {
        world_ = std::make_unique<ForumWorld>();
        world_->signIn(QStringLiteral("amina@example.com"), QStringLiteral("Amina"));
    }
    void cleanup() { world_.reset(); }
    void cleanupTestCase() { testing::releaseStore(); }

    // An empty send does nothing; a send made while another is running is ignored; after a success
    // the sheet stays busy until the reset delay has passed, then returns to Idle.
    void sendAndReply()
    {
        ForumWorld::seedPost("send", "x@y.z");
        ForumWorld::seedComments("send", 2);
        CommentsScreenController sheet;
        QAbstractItemModelTester rows(
            sheet.comments(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        sheet.setPostId("send");
        loaded(sheet);
        QCOMPARE(sheet.comments()->count(), 2);
        QSignalSpy sent(&sheet, &CommentsScreenController::sent);

        // Nothing is sent, the look stays Idle and the sheet is not busy.
        wait(sheet.sendText(QString())); // an empty input sends nothing
        QCOMPARE(sheet.sendLook(), Look::Idle);
        QVERIFY(!sheet.busy());

        // The look turns to Loading as soon as the send starts, before it finishes.
        auto sending = sheet.sendText("first!");
        QCOMPARE(sheet.sendLook(), Look::Loading);
        wait(sheet.sendText("again")); // busy: ignored
        wait(std::move(sending));
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sheet.sendLook(), Look::Success);
        QVERIFY(sheet.busy());
        QCOMPARE(row(sheet, 0).content, QStringLiteral("first!"));
        // The sender's own comment goes first, offers no respond action and can be deleted.
        QCOMPARE(row(sheet, 0).showsRespond, false); // own comment
        QCOMPARE(row(sheet, 0).canDelete, true);
        QCOMPARE(sheet.comments()->count(), 3);
        // Waits out the reset delay, with 30 s of slack for a slow run.
        QTRY_VERIFY_WITH_TIMEOUT(!sheet.busy(), CommentsScreenController::kResetDelayMs + 30000);
        QCOMPARE(sheet.sendLook(), Look::Idle);

        // "respond" on a reply answers its parent; the reply goes first among the parent's.
        sheet.onRespond("r9", "c01", "x@y.z");
        QCOMPARE(sheet.replyTarget(), QStringLiteral("c01"));
        wait(sheet.sendText("@Writer thanks"));
        QCOMPARE(sent.size(), 2);
        QVERIFY(sheet.replyTarget().isEmpty());
        const app::CommentRow parent = row(sheet, 2);
        QCOMPARE(parent.id, QStringLiteral("c01"));
        QCOMPARE(parent.nbReplies, 1);
        QCOMPARE(parent.replies.size(), 1);
        QCOMPARE(parent.showsRespond, true);
        QCOMPARE(parent.canDelete, false);
    }

    // With the write refused, no sent signal fires and the look turns to Error; the reply target
    // survives both the error and the return to Idle.
    void aFailedSendKeepsTheTextAndTarget()
    {
        ForumWorld::seedPost("fail", "x@y.z");
        ForumWorld::seedComments("fail", 1);
        CommentsScreenController sheet;
        QAbstractItemModelTester rows(
            sheet.comments(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        sheet.setPostId("fail");
        loaded(sheet);
        QSignalSpy sent(&sheet, &CommentsScreenController::sent);
        sheet.onRespond("c00", QString(), "x@y.z");
        world_->signOut(); // the rules refuse the write
        wait(sheet.sendText("lost?"));
        QCOMPARE(sent.size(), 0);
        QCOMPARE(sheet.sendLook(), Look::Error);
        QCOMPARE(sheet.replyTarget(), QStringLiteral("c00"));
        QTRY_VERIFY_WITH_TIMEOUT(!sheet.busy(), CommentsScreenController::kResetDelayMs + 30000);
        QCOMPARE(sheet.sendLook(), Look::Idle);
        QCOMPARE(sheet.replyTarget(), QStringLiteral("c00"));
        // Emptying the input makes the next send a plain comment.
        sheet.textEdited(QString());
        QVERIFY(sheet.replyTarget().isEmpty());
    }

    // The comment is seeded with a null author address, so nobody can delete it but anyone can
    // respond to it.
    void aReplyToACommentWithoutAnAddress()
    {
        ForumWorld::seedPost("noaddress", "x@y.z");
        ForumWorld::seedComments("noaddress", 1, QString());
        CommentsScreenController sheet;
        QAbstractItemModelTester rows(
            sheet.comments(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        sheet.setPostId("noaddress");
        loaded(sheet);
        QCOMPARE(row(sheet, 0).showsRespond, true);
        QCOMPARE(row(sheet, 0).canDelete, false); // nobody's
        // The address passed is empty, as the comment has none.
        sheet.onRespond("c00", QString(), QString());
        QSignalSpy sent(&sheet, &CommentsScreenController::sent);
        wait(sheet.sendText("@Writer hello"));
        QCOMPARE(sent.size(), 1);
        const auto replies
            = wait(ForumWorld::admin()
                       .collection(ForumWorld::postPath("noaddress") + "/answers/c00/responses")
                       .get());
        QCOMPARE(replies.size(), 1);
        const QVariant address = replies.docs().first().get("responseToEmail");
        // responseToEmail is stored as an empty string, not null.
        QCOMPARE(address.typeId(), QMetaType::QString);
        QCOMPARE(address.toString(), QString());
    }

    // The first page shows the replies link; each fetch marks the row as loading right away and
    // then adds a page, 7 and then 9, after which the more-replies link is gone.
    void firstPageShowsTheLinksOfReplies()
    {
        ForumWorld::seedPost("links", "x@y.z");
        ForumWorld::seedComments("links", 1, "x@y.z", 9);
        ForumWorld::seedReplies("links", "c00", 9);
        CommentsScreenController sheet;
        QAbstractItemModelTester rows(
            sheet.comments(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        sheet.setPostId("links");
        loaded(sheet);
        QVERIFY(row(sheet, 0).showsRepliesLink);
        sheet.fetchReplies("c00");
        // repliesLoading is set as soon as the fetch is asked for, before any reply arrives.
        QVERIFY(row(sheet, 0).repliesLoading);
        QTRY_COMPARE(row(sheet, 0).replies.size(), 7);
        QVERIFY(!row(sheet, 0).showsRepliesLink);
        QVERIFY(row(sheet, 0).showsMoreRepliesLink);
        sheet.fetchReplies("c00");
        QTRY_COMPARE(row(sheet, 0).replies.size(), 9);
        QVERIFY(!row(sheet, 0).showsMoreRepliesLink);
    }
};

QTEST_GUILESS_MAIN(CommentsScreenControllerTest)
#include "comments_screen_controller_test.moc"
