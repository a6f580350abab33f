// The shared view pieces offscreen: a sheet's close awaited with its answer, the confirm dialog's
// two buttons, the press effect's delay, the flip card's turns, a snack bar over a dialog's dimming,
// and the dimming itself, which darkens the page in every theme.
#include "base/providers.h"
#include "theme/theme.h"
#include "ui/sheet_closing.h"
#include "utils/globals.h"

#include "support/interface_texts.h"
#include "support/view_scene.h"
#include "support/wait_task.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace norvind;

class SharedViewsQmlTest : public QObject {
    Q_OBJECT

    std::unique_ptr<toolkit::Localization> loc;
    std::unique_ptr<QQmlEngine> engine;
    QQuickWindow *window = nullptr;

    // An item made from QML text inside the window, at the size it gives itself.
    QQuickItem *make(const QByteArray &qml)
    {
        return qobject_cast<QQuickItem *>(
            testing::showScene(*engine, *window, "import QtQuick\nimport Norvind.Ui\n" + qml, QSize())
                .release());
    }

private Q_SLOTS:
    void initTestCase()
    {
        loc = testing::englishInterfaceTexts();
        engine = testing::viewEngine();
        window = new QQuickWindow;
        window->resize(600, 500);
        window->show();
    }
    void cleanupTestCase() { delete window; }

    void sheetCloseIsAwaited()
    {
        QQuickItem *holder = make("Item { property alias sheet: s; BottomSheet { id: s } }");
        QVERIFY(holder);
        auto *sheet = holder->property("sheet").value<QObject *>();
        QMetaObject::invokeMethod(sheet, "open");
        QTRY_VERIFY(sheet->property("opened").toBool());
        QTimer::singleShot(0, sheet, [sheet] {
            QMetaObject::invokeMethod(sheet, "closeWith", Q_ARG(QVariant, QStringLiteral("sent")));
        });
        QCOMPARE(testing::wait(app::closingOf(sheet)).toString(), QStringLiteral("sent"));

        // Closed any other way: no answer.
        QMetaObject::invokeMethod(sheet, "open");
        QTRY_VERIFY(sheet->property("opened").toBool());
        QTimer::singleShot(0, sheet, [sheet] { QMetaObject::invokeMethod(sheet, "close"); });
        QVERIFY(!testing::wait(app::closingOf(sheet)).isValid());
        delete holder;
    }

    void confirmDialogButtons_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("confirmed");
        QTest::newRow("cancel") << "cancelButton" << 0;
        QTest::newRow("confirm") << "confirmButton" << 1;
    }
    void confirmDialogButtons()
    {
        QFETCH(QString, button);
        QFETCH(int, confirmed);
        QQuickItem *holder = make("Item { property alias dialog: d; ConfirmDialog { id: d; title: "
                                  "\"Accept\"; confirmText: \"Accept\";"
                                  " confirmColor: \"#4CC49B\" } }");
        QVERIFY(holder);
        auto *dialog = holder->property("dialog").value<QObject *>();
        QMetaObject::invokeMethod(dialog, "open");
        QTRY_VERIFY(dialog->property("opened").toBool());
        auto *cancel = dialog->findChild<QObject *>(QStringLiteral("cancelButton"));
        auto *confirm = dialog->findChild<QObject *>(QStringLiteral("confirmButton"));
        QVERIFY(cancel && confirm);
        QCOMPARE(cancel->property("text").toString(), QStringLiteral("Cancel"));
        QCOMPARE(confirm->property("textColor").value<QColor>(), QColor(QStringLiteral("#4CC49B")));
        QSignalSpy spy(dialog, SIGNAL(confirmed()));
        QMetaObject::invokeMethod(button == QLatin1String("cancelButton") ? cancel : confirm, "clicked");
        QCOMPARE(spy.count(), confirmed);
        QTRY_VERIFY(!dialog->property("visible").toBool());
        delete holder;
    }

    void pressEffectWaitsItsDelay()
    {
        QQuickItem *effect
            = make("PressEffect { width: 100; height: 40; Rectangle { width: 100; height: 40 } }");
        QVERIFY(effect);
        QCOMPARE(effect->property("delay").toInt(), 130);
        QSignalSpy triggered(effect, SIGNAL(triggered()));
        QElapsedTimer clock;
        clock.start();
        testing::clickItem(*window, effect);
        QCOMPARE(triggered.count(), 0);
        QVERIFY(triggered.wait(1000));
        QVERIFY(clock.elapsed() >= 120);
        delete effect;
    }

    void flipCardTurnsAndTurnsBack()
    {
        // Inside a list, as the cleaning screen shows its cards.
        QQuickItem *holder
            = make("ListView { width: 300; height: 300; model: 2; delegate: FlipCard {"
                   " objectName: \"card\"; width: 200; height: 100;"
                   " front: Rectangle { anchors.fill: parent } back: Rectangle { anchors.fill: parent } } }");
        QVERIFY(holder);
        QQuickItem *card = nullptr;
        QTRY_VERIFY((card = testing::itemsNamed(holder, QStringLiteral("card"), false).value(0)));
        testing::clickItem(*window, card);
        QVERIFY(card->property("flipped").toBool());
        QTRY_COMPARE(card->property("side").toInt(), 1); // Flipable.Back
        testing::clickItem(*window, card);
        QVERIFY(!card->property("flipped").toBool());
        QTRY_COMPARE(card->property("side").toInt(), 0); // Flipable.Front
        delete holder;
    }

    // A snack bar about what a dialog did is drawn over the dialog's dimming, as bright as without it.
    void snackBarShowsAboveADialog()
    {
        QQuickItem *holder = make("import Norvind.Base\nimport Norvind.Utils\n"
                                  "Item { width: 600; height: 500; property alias dialog: d\n"
                                  " ConfirmDialog { id: d; title: \"Report\" }\n"
                                  " SnackBarView { anchors.left: parent.left; anchors.right: parent.right;"
                                  " anchors.bottom: parent.bottom; host: Globals.scaffoldMessengerKey } }");
        QVERIFY(holder);
        toolkit::SnackBarHost *host = app::Globals::instance().scaffoldMessengerKey();
        QVERIFY(host->show(QStringLiteral("Report sent"), toolkit::SnackBarHost::Kind::Success, 60000));
        QQuickItem *box = nullptr;
        QTRY_VERIFY((box = testing::itemNamed(*window, QStringLiteral("snackBarBox"))));
        // Inside the box, left of its icon.
        const QPoint inside = box->mapToScene(QPointF(6, box->height() / 2)).toPoint();
        QTest::qWait(50);
        const QColor alone = window->grabWindow().pixelColor(inside);
        auto *dialog = holder->property("dialog").value<QObject *>();
        QMetaObject::invokeMethod(dialog, "open");
        QTRY_VERIFY(dialog->property("opened").toBool());
        QTest::qWait(300); // the dimming fades in
        QCOMPARE(window->grabWindow().pixelColor(inside), alone);
        host->hideCurrent();
        delete holder;
    }

    void dimmingDarkensThePage_data()
    {
        QTest::addColumn<int>("theme");
        QTest::addColumn<QString>("popup");
        const char *themes[] = { "Dark", "Light", "HighDark", "YellowDark" };
        for (int theme = 0; theme < 4; ++theme)
            for (const char *popup : { "BottomSheet", "ConfirmDialog", "UserProfileDialog" })
                QTest::addRow("%s, %s", themes[theme], popup) << theme << QString::fromLatin1(popup);
    }
    // The page behind a modal sheet or dialog dims darker, also in the dark themes (whose style
    // would wash it light), with the window themed as the root view themes it.
    void dimmingDarkensThePage()
    {
        QFETCH(int, theme);
        QFETCH(QString, popup);
        auto *themeBridge = app::Providers::instance().lookup<app::ThemeBridge>(QStringLiteral("ThemeCubit"));
        QVERIFY(themeBridge);
        themeBridge->toggleTheme(theme);
        // Deleted with its popup also when a check fails, so the next row starts undimmed.
        std::unique_ptr<QQuickItem> holder(
            make("import QtQuick.Controls\nimport Norvind.Base\nimport Norvind.Theme\n"
                 "Rectangle { id: page; width: 600; height: 500; color: Theme.background\n"
                 " property alias popup: p\n"
                 " WindowTheme { item: page; dark: Theme.dark; primary: Theme.primary;"
                 " accent: Theme.primary; background: Theme.background; foreground: Theme.text }\n"
                 " "
                + popup.toUtf8() + " { id: p } }"));
        QVERIFY(holder);
        // The top left corner: outside the sheet and the centred dialogs.
        const QPoint corner(4, 4);
        QTRY_COMPARE(window->grabWindow().pixelColor(corner), themeBridge->background());
        auto *dialog = holder->property("popup").value<QObject *>();
        QMetaObject::invokeMethod(dialog, "open");
        QTRY_VERIFY(dialog->property("opened").toBool());
        const QColor page = themeBridge->background();
        QTRY_VERIFY2(window->grabWindow().pixelColor(corner).lightnessF() < page.lightnessF() * 0.6,
            qPrintable(window->grabWindow().pixelColor(corner).name()));
        QMetaObject::invokeMethod(dialog, "close");
        QTRY_VERIFY(!dialog->property("visible").toBool());
    }
};

QTEST_MAIN(SharedViewsQmlTest)
#include "shared_views_qml_test.moc"
