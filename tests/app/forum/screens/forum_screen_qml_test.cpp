// The forum screen offscreen over the embedded store: the badge cleared on entry, a post id that
// opens its comments (and one that does not), the comments sheet with its replies, and the
// new-post sheet that closes itself only while it is open.
#include "app/forum/forum_test_setup.h"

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

    std::unique_ptr<QObject> makeScreen(QQuickWindow &window, const QString &postId)
    {
        return testing::showPage(*engine_, window,
            QStringLiteral("qrc:/qt-project.org/imports/Norvind/Forum/ForumScreen.qml"),
            { { "postId", postId } }, QSize(900, 700));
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
};

QTEST_MAIN(ForumScreenQmlTest)
#include "forum_screen_qml_test.moc"
