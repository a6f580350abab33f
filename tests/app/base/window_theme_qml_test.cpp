// The theme's colours given to the window: what opens in the window's overlay (here a field in a
// pop-up, as the dialogs and sheets hold them) takes the theme's accent and text colour, and follows
// a change of theme.
#include "base/window_theme.h"

#include "support/view_scene.h"

#include <QQmlContext>
#include <QQmlProperty>
#include <QTest>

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
};

QTEST_MAIN(WindowThemeQmlTest)
#include "window_theme_qml_test.moc"
