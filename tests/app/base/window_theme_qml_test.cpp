// The theme's colours given to the window: what opens in the window's overlay (here a field in a
// pop-up, as the dialogs and sheets hold them) takes the theme's accent and text colour, and follows
// a change of theme; the file chooser's path bar and list are drawn in the theme's page colour.
#include "base/window_theme.h"

#include "support/view_scene.h"

#include <QDir>
#include <QQmlContext>
#include <QQmlProperty>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <functional>

using namespace norvind;

class WindowThemeQmlTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aFieldInAPopUpTakesTheThemesColours()
    {
        QQmlEngine engine;
        QQuickWindow window;
        auto scene = testing::showScene(engine, window,
            "import QtQuick\nimport QtQuick.Controls\nimport QtQuick.Controls.Material\nimport Norvind.Base\n"
            "Item { id: root; property alias popup: p; property alias theme: t\n"
            " WindowTheme { id: t; item: root; dark: true; accent: \"#1e7169\"; foreground: \"#f2fbf9\" }\n"
            " Popup { id: p; parent: Overlay.overlay; TextField { objectName: \"field\" } } }");
        QVERIFY(scene);
        auto *popup = scene->property("popup").value<QObject *>();
        QMetaObject::invokeMethod(popup, "open");
        QTRY_VERIFY(popup->property("opened").toBool());
        QObject *field = testing::objectNamed(window, QStringLiteral("field"));
        QVERIFY(field);
        QQmlContext *context = qmlContext(scene.get());
        const auto material = [&](const char *name) {
            return QQmlProperty(field, QString::fromLatin1(name), context).read().value<QColor>();
        };
        QCOMPARE(material("Material.accent"), QColor(QStringLiteral("#1e7169")));
        QCOMPARE(material("Material.foreground"), QColor(QStringLiteral("#f2fbf9")));
        // A change of theme reaches what is open.
        scene->property("theme").value<QObject *>()->setProperty("accent", QColor(QStringLiteral("#b93449")));
        QCOMPARE(material("Material.accent"), QColor(QStringLiteral("#b93449")));
    }

    void theFileChooserFollowsTheTheme_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<QColor>("foreground");
        QTest::newRow("dark") << true << QColor(QStringLiteral("#262625"))
                              << QColor(QStringLiteral("#f2fbf9"));
        QTest::newRow("light") << false << QColor(QStringLiteral("#ffffff"))
                               << QColor(QStringLiteral("#1a1a2e"));
    }
    void theFileChooserFollowsTheTheme()
    {
        QFETCH(bool, dark);
        QFETCH(QColor, background);
        QFETCH(QColor, foreground);
        // An empty folder of a short path: what the path bar and the list show does not depend on
        // where the test runs.
        QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/f-XXXXXX"));
        QVERIFY(folder.isValid());
        QQmlEngine engine;
        app::selectMaterialDialogs(&engine);
        QQuickWindow window;
        auto scene = testing::showScene(engine, window,
            "import QtQuick\nimport QtQuick.Controls.Material\nimport QtQuick.Controls\nimport "
            "QtQuick.Dialogs\n"
            "import Norvind.Base\n"
            "Rectangle { id: root; property alias chooser: d; color: \""
                + background.name().toLatin1()
                + "\"\n"
                  " WindowTheme { item: root; dark: "
                + QByteArray(dark ? "true" : "false") + "; accent: \"#1e7169\"; background: \""
                + background.name().toLatin1() + "\"; foreground: \"" + foreground.name().toLatin1()
                + "\" }\n"
                  " FileDialog { id: d; parentWindow: root.Window.window; currentFolder: \""
                + QUrl::fromLocalFile(folder.path()).toEncoded() + "\" } }",
            QSize(900, 700));
        QVERIFY(scene);
        auto *chooser = scene->property("chooser").value<QObject *>();
        QMetaObject::invokeMethod(chooser, "open");
        QTRY_VERIFY(chooser->property("visible").toBool());
        // The path bar and the list of folders, drawn where no text is: the page's colour, not a
        // light fill whatever the theme.
        QQuickItem *list = nullptr;
        QTRY_VERIFY((list = testing::itemNamed(window, QStringLiteral("fileDialogListView"))));
        QQuickItem *path = nullptr;
        const std::function<void(QQuickItem *)> findPath = [&](QQuickItem *item) {
            if (item->inherits("QQuickFolderBreadcrumbBar"))
                path = item;
            for (QQuickItem *child : item->childItems())
                findPath(child);
        };
        findPath(window.contentItem());
        const auto near
            = [](const QColor &a, const QColor &b) { return qAbs(a.lightnessF() - b.lightnessF()) < 0.15; };
        const auto shown = [&](QQuickItem *item, qreal x, qreal y) {
            return window.grabWindow().pixelColor(item->mapToScene(QPointF(x, y)).toPoint());
        };
        QTRY_VERIFY2(near(shown(list, list->width() - 4, list->height() - 4), background),
            qPrintable(shown(list, list->width() - 4, list->height() - 4).name()));
        QVERIFY(path);
        QVERIFY2(near(shown(path, path->width() - 4, path->height() / 2), background),
            qPrintable(shown(path, path->width() - 4, path->height() / 2).name()));
    }
};

QTEST_MAIN(WindowThemeQmlTest)
#include "window_theme_qml_test.moc"
