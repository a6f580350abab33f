// The forum screen offscreen over the embedded store: the badge cleared on entry, a post id that
// opens its comments (and one that does not), the comments sheet with its replies, the new-post
// sheet that closes itself only while it is open, what users wrote shown as written, a long
// commenter name that leaves the comment's menu in reach, the comment menu's items lit on themselves
// under the mouse, and "respond" clicked under another user's comment or reply, whose send is shown
// as a reply under its comment.
#include "app/forum/forum_test_setup.h"

#include "forum/screens/comment_row.h"
#include "support/view_scene.h"
#include "utils/globals.h"

#include <QPointer>
#include <QRegularExpression>
#include <QTest>

using namespace norvind;
using testing::ForumWorld;
using testing::itemsNamed;
using testing::objectNamed;

class ForumScreenQmlTest : public QObject {
    Q_OBJECT

    std::unique_ptr<toolkit::Localization> loc_;
    std::unique_ptr<ForumWorld> world_;
    std::unique_ptr<QQmlEngine> engine_;

    std::unique_ptr<QObject> makeScreen(
        QQuickWindow &window, const QString &postId, QSize size = QSize(900, 700))
    {
        return testing::showPage(*engine_, window,
            QStringLiteral("qrc:/qt-project.org/imports/Norvind/Forum/ForumScreen.qml"),
            { { "postId", postId } }, size);
    }

    // A post (newer than the others) with one comment, their authors and texts as given.
    static void seedWritten(const QString &postId, const QString &author, const QString &text)
    {
        testing::wait(
            ForumWorld::admin()
                .doc(ForumWorld::postPath(postId))
                .set({ { "author", author }, { "createdAt", ForumWorld::at(1000) }, { "content", text },
                    { "nbComments", 1 }, { "language", "chechen" }, { "authorEmail", "x@y.z" },
                    { "token", QVariant::fromValue(nullptr) }, { "likes", 0 } }));
        QVariantMap comment = ForumWorld::commentFields(QStringLiteral("x@y.z"), 0, 0);
        comment.insert(QStringLiteral("author"), author);
        comment.insert(QStringLiteral("content"), text);
        testing::wait(ForumWorld::admin()
                          .doc(ForumWorld::postPath(postId) + QStringLiteral("/answers/c00"))
                          .set(comment));
    }

    // The comments sheet of the post, open.
    static QObject *openSheet(QQuickWindow &window)
    {
        QObject *sheet = nullptr;
        if (!QTest::qWaitFor([&] {
                sheet = objectNamed(window, "commentsSheet");
                return sheet && sheet->property("opened").toBool()
                    && !itemsNamed(window.contentItem(), "commentMenuButton").isEmpty();
            }))
            return nullptr;
        return sheet;
    }

private Q_SLOTS:
    void initTestCase()
    {
        loc_ = testing::viewTextsAndAssets();
        world_ = std::make_unique<ForumWorld>();
        world_->signIn(QStringLiteral("amina@example.com"), QStringLiteral("Amina"));
        ForumWorld::seedPost("q1", "x@y.z");
        ForumWorld::seedComments("q1", 2, "x@y.z", 2);
        ForumWorld::seedReplies("q1", "c00", 2);
    }
    void init()
    {
        // Logged when a part of a view cannot be built (and so is not shown).
        QTest::failOnWarning(QRegularExpression(QStringLiteral("Component is not ready")));
        engine_ = std::make_unique<QQmlEngine>();
    }
    void cleanup() { engine_.reset(); }
    void cleanupTestCase()
    {
        world_.reset();
        testing::releaseStore();
    }

    void entryClearsTheBadge()
    {
        app::Globals::instance().setShowBadge(true);
        QQuickWindow window;
        auto screen = makeScreen(window, QString());
        QVERIFY(screen);
        QVERIFY(!app::Globals::instance().showBadge());
        QVERIFY(!objectNamed(window, "commentsSheet"));
    }

    void aPostIdOpensItsComments_data()
    {
        QTest::addColumn<QString>("postId");
        QTest::addColumn<bool>("opens");
        QTest::newRow("a post") << "q1" << true;
        QTest::newRow("two segments") << "q1/answers" << false;
    }
    void aPostIdOpensItsComments()
    {
        QFETCH(QString, postId);
        QFETCH(bool, opens);
        QQuickWindow window;
        auto screen = makeScreen(window, postId);
        QVERIFY(screen);
        QObject *sheet = nullptr;
        if (!opens) {
            QTest::qWait(100);
            QVERIFY(!objectNamed(window, "commentsSheet"));
            return;
        }
        QTRY_VERIFY((sheet = objectNamed(window, "commentsSheet")));
        QTRY_VERIFY(sheet->property("opened").toBool());
        // Both comments count replies; the first has them.
        QTRY_COMPARE(itemsNamed(window.contentItem(), "viewMoreLink").size(), 2);
        testing::clickItem(window, itemsNamed(window.contentItem(), "viewMoreLink").first());
        QTRY_COMPARE(itemsNamed(window.contentItem(), "respondLink").size(), 4); // two comments, two replies
        // Each row, reply or comment, shows its own author.
        for (QQuickItem *author : itemsNamed(window.contentItem(), "commentAuthor"))
            QCOMPARE(author->property("text").toString(), QStringLiteral("Writer"));
        QCOMPARE(itemsNamed(window.contentItem(), "viewMoreLink").size(), 1);
    }

    void aDelayedCloseLeavesAClosedSheetAlone()
    {
        QQuickWindow window;
        auto screen = makeScreen(window, QString());
        QVERIFY(screen);
        QObject *sheet = objectNamed(window, "newPostSheet");
        QVERIFY(sheet);
        QMetaObject::invokeMethod(sheet, "open");
        QTRY_VERIFY(sheet->property("opened").toBool());
        QPointer<QObject> form;
        QTRY_VERIFY((form = objectNamed(window, "submitPostForm")));
        // Closed by hand: the form goes with its pending close, and the page under it stays.
        QMetaObject::invokeMethod(sheet, "close");
        QTRY_VERIFY(!form);
        QVERIFY(screen->property("visible").toBool());
        // The close that follows a success closes an open sheet.
        QMetaObject::invokeMethod(sheet, "open");
        QTRY_VERIFY((form = objectNamed(window, "submitPostForm")));
        QTRY_VERIFY(sheet->property("opened").toBool());
        QMetaObject::invokeMethod(form, "closeRequested");
        QTRY_VERIFY(!sheet->property("visible").toBool());
        QVERIFY(screen->property("visible").toBool());
    }

    void userTextsShownAsWritten()
    {
        seedWritten(QStringLiteral("marked"), testing::kUserMarkup, testing::kUserMarkup);
        QQuickWindow window;
        auto screen = makeScreen(window, QStringLiteral("marked"));
        QVERIFY(screen);
        QVERIFY(openSheet(window));
        // The post's author and text in the list, the comment's author and text in the sheet.
        QTRY_VERIFY(testing::writtenText(window.contentItem()).shown >= 4);
        testing::verifyShownAsWritten(window.contentItem(), 4);
    }

    // An administrator's three actions beside the title in a narrow window (420 wide, less the rail).
    void theTitleStaysClearOfTheActions()
    {
        world_->signIn(QStringLiteral("amina@example.com"), QStringLiteral("Amina"), true);
        QQuickWindow window;
        auto screen = makeScreen(window, QString(), QSize(340, 700));
        QVERIFY(screen);
        QQuickItem *title = testing::itemNamed(window, QStringLiteral("forumTitle"));
        QQuickItem *actions = testing::itemNamed(window, QStringLiteral("forumActions"));
        QVERIFY(title && actions);
        QVERIFY(testing::itemNamed(window, QStringLiteral("selectionModeButton")));
        const qreal titleRight = title->mapToScene(QPointF(title->width(), 0)).x();
        QVERIFY2(
            titleRight <= actions->mapToScene(QPointF(0, 0)).x(), qPrintable(QString::number(titleRight)));
        QVERIFY(title->width() >= title->property("implicitWidth").toReal()); // the whole title
        world_->signIn(QStringLiteral("amina@example.com"), QStringLiteral("Amina"));
    }

    void aLongNameLeavesTheCommentMenuInReach()
    {
        seedWritten(QStringLiteral("long"), QString(300, QLatin1Char('W')), QStringLiteral("Hello"));
        QQuickWindow window;
        auto screen = makeScreen(window, QStringLiteral("long"), QSize(420, 800));
        QVERIFY(screen);
        QVERIFY(openSheet(window));
        QQuickItem *menu = itemsNamed(window.contentItem(), "commentMenuButton").first();
        QTRY_VERIFY(menu->width() > 0);
        const QRectF inScene = menu->mapRectToScene(QRectF(0, 0, menu->width(), menu->height()));
        QVERIFY2(inScene.right() <= window.width(), qPrintable(QString::number(inScene.right())));
        QQuickItem *author = itemsNamed(window.contentItem(), "commentAuthor").first();
        QVERIFY(author->mapRectToScene(QRectF(0, 0, author->width(), author->height())).right()
            <= inScene.left());
    }

    void theCommentMenuLightsUpOnItsItems()
    {
        QQuickWindow window;
        auto screen = makeScreen(window, QStringLiteral("q1"));
        QVERIFY(screen);
        QVERIFY(openSheet(window));
        testing::clickItem(window, itemsNamed(window.contentItem(), "commentMenuButton").first());
        QQuickItem *report = nullptr;
        QTRY_VERIFY((report = testing::itemNamed(window, QStringLiteral("reportCommentItem"))));
        QTRY_VERIFY(report->property("width").toReal() > 0 && report->isVisible());
        QObject *menu = report;
        while (menu && !menu->property("opened").isValid())
            menu = menu->parent();
        QVERIFY(menu);
        QTRY_VERIFY(menu->property("opened").toBool());
        testing::verifyLitOnItself(window, report);
    }

    void respondAnswersTheComment_data()
    {
        QTest::addColumn<bool>("onAReply");
        QTest::newRow("a comment") << false;
        QTest::newRow("a reply") << true;
    }
    // Amina clicks "respond" under Writer's comment (or under a reply to it) with the mouse: the input
    // takes the focus and reads "@Writer ", the panel opens fully, and what she sends shows as the
    // comment's reply and is stored as one.
    void respondAnswersTheComment()
    {
        QFETCH(bool, onAReply);
        const QString postId = onAReply ? QStringLiteral("replied") : QStringLiteral("commented");
        ForumWorld::seedPost(postId, "x@y.z");
        ForumWorld::seedComments(postId, 1, "x@y.z", 1);
        ForumWorld::seedReplies(postId, "c00", 1);
        QQuickWindow window;
        auto screen = makeScreen(window, postId);
        QVERIFY(screen);
        QObject *sheet = openSheet(window);
        QVERIFY(sheet);
        if (onAReply) {
            testing::clickItem(window, itemsNamed(window.contentItem(), "viewMoreLink").value(0));
            QTRY_COMPARE(itemsNamed(window.contentItem(), "respondLink").size(), 2);
        }
        QQuickItem *respond = itemsNamed(window.contentItem(), "respondLink").last();
        QQuickItem *input = testing::itemNamed(window, QStringLiteral("commentInput"));
        QVERIFY(input);
        testing::clickItem(window, respond);
        QTRY_COMPARE(input->property("text").toString(), QStringLiteral("@Writer "));
        QVERIFY(input->hasActiveFocus());
        QCOMPARE(input->property("cursorPosition").toInt(), 8);
        QCOMPARE(sheet->property("fraction").toReal(), sheet->property("maxFraction").toReal());

        for (const char c : { 't', 'h', 'a', 'n', 'k', 's' })
            QTest::keyClick(&window, c);
        QCOMPARE(input->property("text").toString(), QStringLiteral("@Writer thanks"));
        QQuickItem *send = testing::itemNamed(window, QStringLiteral("sendCommentButton"));
        testing::clickItem(window, send);
        QTRY_COMPARE(input->property("text").toString(), QString());

        // Shown under the comment, first among its replies.
        QQuickItem *shown = nullptr;
        QTRY_VERIFY((shown = [&]() -> QQuickItem * {
            for (QQuickItem *i : itemsNamed(window.contentItem(), "commentContent"))
                if (i->property("text").toString() == QStringLiteral("@Writer thanks"))
                    return i;
            return nullptr;
        }()));
        QQuickItem *container = shown;
        while (container && !container->property("comment").isValid())
            container = container->parentItem();
        QVERIFY(container);
        const auto comment = container->property("comment").value<app::CommentRow>();
        QCOMPARE(comment.id, QStringLiteral("c00"));
        QCOMPARE(comment.replies.value(0).value<app::CommentRow>().content, QStringLiteral("@Writer thanks"));
        const auto replies = testing::wait(
            ForumWorld::admin().collection(ForumWorld::postPath(postId) + "/answers/c00/responses").get());
        QCOMPARE(replies.size(), 2);
        bool stored = false;
        for (const auto &doc : replies.docs())
            stored = stored
                || (doc.get("content").toString() == QStringLiteral("@Writer thanks")
                    && doc.get("responseToEmail").toString() == QStringLiteral("x@y.z"));
        QVERIFY(stored);
    }
};

QTEST_MAIN(ForumScreenQmlTest)
#include "forum_screen_qml_test.moc"
