// The forum screen offscreen over the embedded store: the badge cleared on entry, a post id that
// opens its comments (and one that does not), the comments sheet with its replies, and the
// new-post sheet that closes itself only while it is open.
#include "app/forum/forum_test_setup.h"

#include "base/asset_bundle.h"
#include "support/interface_texts.h"
#include "utils/globals.h"

#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTest>

using namespace norvind;
using testing::ForumWorld;

class ForumScreenQmlTest : public QObject {
    Q_OBJECT

    std::unique_ptr<toolkit::Localization> loc_;
    std::unique_ptr<ForumWorld> world_;
    QQmlEngine *engine_ = nullptr;

    std::unique_ptr<QObject> makeScreen(QQuickWindow &window, const QString &postId)
    {
        QQmlComponent c(
            engine_, QUrl(QStringLiteral("qrc:/qt-project.org/imports/Norvind/Forum/ForumScreen.qml")));
        std::unique_ptr<QObject> o(c.createWithInitialProperties({ { "postId", postId } }));
        if (!o)
            qWarning().noquote() << c.errorString();
        if (auto *item = qobject_cast<QQuickItem *>(o.get())) {
            item->setParentItem(window.contentItem());
            item->setSize(QSizeF(900, 700));
        }
        window.resize(900, 700);
        window.show();
        return o;
    }
    // Sheets are the screen's objects, the forms inside them the overlay's items.
    static QObject *find(QQuickWindow &window, const QString &name)
    {
        for (QObject *root : window.contentItem()->childItems())
            if (QObject *found = root->findChild<QObject *>(name))
                return found;
        return window.findChild<QObject *>(name);
    }
    static QList<QQuickItem *> items(QQuickItem *root, const QString &name)
    {
        QList<QQuickItem *> out;
        if (root->objectName() == name && root->isVisible())
            out << root;
        for (QQuickItem *child : root->childItems())
            out << items(child, name);
        return out;
    }

private Q_SLOTS:
    void initTestCase()
    {
        loc_ = testing::englishInterfaceTexts();
        app::AssetBundle::instance().setRoot(qEnvironmentVariable("NORVIND_SOURCE_DIR"));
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
        engine_ = new QQmlEngine(this);
    }
    void cleanup()
    {
        delete engine_;
        engine_ = nullptr;
    }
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
        QVERIFY(!find(window, "commentsSheet"));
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
            QVERIFY(!find(window, "commentsSheet"));
            return;
        }
        QTRY_VERIFY((sheet = find(window, "commentsSheet")));
        QTRY_VERIFY(sheet->property("opened").toBool());
        // Both comments count replies; the first has them.
        QTRY_COMPARE(items(window.contentItem(), "viewMoreLink").size(), 2);
        QQuickItem *link = items(window.contentItem(), "viewMoreLink").first();
        QTest::mouseClick(&window, Qt::LeftButton, {},
            link->mapToScene(QPointF(link->width() / 2, link->height() / 2)).toPoint());
        QTRY_COMPARE(items(window.contentItem(), "respondLink").size(), 4); // two comments, two replies
        QCOMPARE(items(window.contentItem(), "viewMoreLink").size(), 1);
    }

    void aDelayedCloseLeavesAClosedSheetAlone()
    {
        QQuickWindow window;
        auto screen = makeScreen(window, QString());
        QVERIFY(screen);
        QObject *sheet = find(window, "newPostSheet");
        QVERIFY(sheet);
        QMetaObject::invokeMethod(sheet, "open");
        QTRY_VERIFY(sheet->property("opened").toBool());
        QPointer<QObject> form;
        QTRY_VERIFY((form = find(window, "submitPostForm")));
        // Closed by hand: the form goes with its pending close, and the page under it stays.
        QMetaObject::invokeMethod(sheet, "close");
        QTRY_VERIFY(!form);
        QVERIFY(screen->property("visible").toBool());
        // The close that follows a success closes an open sheet.
        QMetaObject::invokeMethod(sheet, "open");
        QTRY_VERIFY((form = find(window, "submitPostForm")));
        QTRY_VERIFY(sheet->property("opened").toBool());
        QMetaObject::invokeMethod(form, "closeRequested");
        QTRY_VERIFY(!sheet->property("visible").toBool());
        QVERIFY(screen->property("visible").toBool());
    }
};

QTEST_MAIN(ForumScreenQmlTest)
#include "forum_screen_qml_test.moc"
