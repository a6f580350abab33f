// The favourites removal dialog offscreen under the software renderer: drawn in the theme's dialog
// colour with a grey "Cancel" that rejects and a red "Remove" that accepts.
#include "base/providers.h"
#include "theme/theme.h"

#include "support/interface_texts.h"
#include "support/view_scene.h"
#include <toolkit/localization.h>

#include <QSignalSpy>
#include <QTest>

using namespace norvind::app;

// For each theme row, builds the dialog in a fresh engine and window and checks its button texts,
// their colours and a pixel of its background. It then clicks one button and checks which signal
// the dialog gives.
class RemoveFavouriteDialogQmlTest : public QObject {
    Q_OBJECT

    std::unique_ptr<norvind::toolkit::Localization> loc;

private Q_SLOTS:
    void initTestCase()
    {
        // English interface texts make the buttons read "Cancel" and "Remove". The member keeps
        // them alive for the whole run.
        loc = norvind::testing::englishInterfaceTexts();
        // Registers the providers so that the "ThemeCubit" lookup below finds the theme bridge.
        installProviders(Providers::instance());
    }

    void themedAndAnswered_data()
    {
        QTest::addColumn<int>("theme");
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("accepted");
        // The integer is both the argument of toggleTheme and the AppTheme value whose
        // dialogBackground the frame is compared with. The row names give the theme for each
        // number.
        QTest::newRow("Dark, cancel") << 0 << "cancelButton" << false;
        QTest::newRow("Light, remove") << 1 << "removeButton" << true;
        QTest::newRow("HighDark, remove") << 2 << "removeButton" << true;
        QTest::newRow("YellowDark, cancel") << 3 << "cancelButton" << false;
    }
    void themedAndAnswered()
    {
        QFETCH(int, theme);
        QFETCH(QString, button);
        QFETCH(bool, accepted);
        auto *themeBridge = Providers::instance().lookup<ThemeBridge>(QStringLiteral("ThemeCubit"));
        QVERIFY(themeBridge);
        // The theme is switched before the scene is built, so the dialog is drawn in it from the
        // start.
        themeBridge->toggleTheme(theme);
        const QColor dialogColour = kAppThemeData().at(AppTheme(theme)).dialogBackground;

        QQmlEngine engine;
        QQuickWindow window;
        // The inline scene exposes the dialog through the "dialog" alias, so the test can reach it
        // from the root item.
        auto holder = norvind::testing::showScene(engine, window,
            "import QtQuick\nimport Norvind.Utils\n"
            "Item { anchors.fill: parent; property alias dialog: d; RemoveFavouriteDialog { id: d } }",
            QSize(600, 400));
        QVERIFY(holder);
        auto *dialog = holder->property("dialog").value<QObject *>();
        QVERIFY(dialog);
        QMetaObject::invokeMethod(dialog, "open");
        // QTRY_VERIFY keeps processing events until "opened" turns true, since the dialog is not
        // yet open when open returns.
        QTRY_VERIFY(dialog->property("opened").toBool());

        auto *cancel = dialog->findChild<QObject *>(QStringLiteral("cancelButton"));
        auto *remove = dialog->findChild<QObject *>(QStringLiteral("removeButton"));
        QVERIFY(cancel && remove);
        QCOMPARE(cancel->property("text").toString(), QStringLiteral("Cancel"));
        QCOMPARE(remove->property("text").toString(), QStringLiteral("Remove"));
        QCOMPARE(cancel->property("textColor").value<QColor>(), QColor(QStringLiteral("#9E9E9E")));
        QCOMPARE(remove->property("textColor").value<QColor>(), QColor(QStringLiteral("#F44336")));

        // The middle of the dialog is painted in the theme's dialog colour (left of the text).
        auto *background = dialog->property("background").value<QQuickItem *>();
        QVERIFY(background);
        // Takes a point 8 pixels in from the background's left edge at half its height, left of
        // the text so no glyph covers it. It is mapped to scene coordinates so it can index the
        // grabbed frame.
        const QPointF middle = background->mapToScene(QPointF(8, background->height() / 2));
        const QImage frame = window.grabWindow();
        QCOMPARE(QColor(frame.pixel(middle.toPoint())), dialogColour);

        QSignalSpy accepts(dialog, SIGNAL(accepted()));
        QSignalSpy rejects(dialog, SIGNAL(rejected()));
        // Emits the button's clicked signal directly, without a mouse event, so only the dialog's
        // own handling is exercised.
        QMetaObject::invokeMethod(button == QLatin1String("cancelButton") ? cancel : remove, "clicked");
        // Exactly one of the two signals fires: accepted for Remove, rejected for Cancel.
        QCOMPARE(accepts.count(), accepted ? 1 : 0);
        QCOMPARE(rejects.count(), accepted ? 0 : 1);
        // The dialog closes after either answer. Polling allows for it to hide some time after the
        // click returns.
        QTRY_VERIFY(!dialog->property("visible").toBool());
    }
};

QTEST_MAIN(RemoveFavouriteDialogQmlTest)
#include "remove_favourite_dialog_qml_test.moc"
