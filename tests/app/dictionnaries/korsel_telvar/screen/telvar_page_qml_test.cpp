// The dictionary page's views offscreen: the page loads without errors, a route text fills the
// field and is searched at once, the result shows in the tab, clearing the field returns to the
// paged list, the information sheet opens, the top bar's buttons light up centred on their icons, and
// the two dictionary tabs light up on themselves under the mouse.
#include "base/providers.h"
#include "core/supabase_config.h"
#include "dictionnaries/korsel_telvar/search_bloc/search_word_bridge.h"
#include "dictionnaries/korsel_telvar/word_list_bridge.h"
#include "support/fake_dictionary_client.h"
#include "theme/theme.h"
#include "utils/globals.h"

#include "support/view_scene.h"
#include <toolkit/localization.h>

#include <QTest>

using namespace norvind::app;
using norvind::testing::FakeDictionaryClient;
using norvind::testing::korvenRow;

class TelvarPageQmlTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QQmlEngine> engine;
    FakeDictionaryClient *db = nullptr;
    std::unique_ptr<norvind::toolkit::Localization> loc;

    SearchWordBlocBridge *search()
    {
        return Providers::instance().lookup<SearchWordBlocBridge>(QStringLiteral("SearchWordBloc"));
    }

    // The page, in a window so that its popups have an overlay.
    std::unique_ptr<QObject> makePage(QQuickWindow &window, const QVariantMap &properties)
    {
        return norvind::testing::showPage(*engine, window,
            QStringLiteral(
                "qrc:/qt-project.org/imports/Norvind/Dictionary/korsel_telvar/screen/TelvarPage.qml"),
            properties);
    }

private Q_SLOTS:
    void initTestCase() { loc = norvind::testing::viewTextsAndAssets(); }

    void init()
    {
        auto client = std::make_unique<FakeDictionaryClient>();
        db = client.get();
        db->tables.insert(QStringLiteral("korven_telvar"),
            { korvenRow(1, QString::fromUtf8("дош"), QString::fromUtf8("<i>сущ.</i> сло\u0301во")) });
        db->answer(QStringLiteral("search_korven_word"), QString::fromUtf8("дош"),
            { korvenRow(1, QString::fromUtf8("дош"), QString::fromUtf8("сло\u0301во")) });
        SupabaseConfig::setClient(std::move(client));
        // A new engine per test: its singletons hold this test's providers.
        engine = norvind::testing::viewEngine();
    }

    void cleanup() { engine.reset(); }

    void routeTextIsSearchedAndShown()
    {
        QQuickWindow window;
        auto page = makePage(window, { { QStringLiteral("processedTextSearch"), QString::fromUtf8("дош") } });
        QVERIFY(page);
        auto *field = page->findChild<QObject *>(QStringLiteral("searchField"));
        QVERIFY(field);
        QCOMPARE(field->property("text").toString(), QString::fromUtf8("дош"));
        QCOMPARE(field->property("cursorPosition").toInt(), 3);
        QCOMPARE(search()->status(), SearchWordBlocBridge::Status::Success);
        QCOMPARE(search()->result()->count(), 1);
        QCOMPARE(db->functionsCalled().count(
                     QStringLiteral("search_korven_word(") + QString::fromUtf8("дош") + ')'),
            1);

        // Emptying the field cancels the search at once.
        field->setProperty("text", QString());
        QCOMPARE(search()->status(), SearchWordBlocBridge::Status::Initial);
        QTest::qWait(400);
        QCOMPARE(db->functionsCalled().count(
                     QStringLiteral("search_korven_word(") + QString::fromUtf8("дош") + ')'),
            1);
    }

    void withoutRouteTextTheListsLoad()
    {
        QQuickWindow window;
        auto page = makePage(window, {});
        QVERIFY(page);
        QCOMPARE(search()->status(), SearchWordBlocBridge::Status::Initial);
        auto *korven = Providers::instance().lookup<WordListBridge>(QStringLiteral("KorvenWordBloc"));
        QTRY_COMPARE(korven->status(), WordListBridge::Status::Success);
        auto *info = page->findChild<QObject *>(QStringLiteral("infoButton"));
        QVERIFY(info);
        QMetaObject::invokeMethod(info, "clicked");
        auto *sheet = page->findChild<QObject *>(QStringLiteral("infoSheet"));
        QVERIFY(sheet);
        QTRY_VERIFY(sheet->property("opened").toBool());
    }

    void barButtonsLightUpAroundTheirIcons_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("back") << "backButton";
        QTest::newRow("information") << "infoButton";
    }
    // Pressed (the hover shows the same disc, fainter), a button's highlight is centred on its icon,
    // under the style the program runs with.
    void barButtonsLightUpAroundTheirIcons()
    {
        QFETCH(QString, button);
        QQuickWindow window;
        auto scene = norvind::testing::showScene(*engine, window,
            "import QtQuick\nimport QtQuick.Controls.Material\nimport Norvind.Dictionary\nimport "
            "Norvind.Theme\n"
            "Rectangle { color: Theme.background; TelvarAppBar { width: 600 } }",
            QSize(600, 200));
        QVERIFY(scene);
        QQuickItem *target = nullptr;
        QTRY_VERIFY((target = norvind::testing::itemNamed(window, button)));
        QQuickItem *icon = target->property("contentItem").value<QQuickItem *>();
        QVERIFY(icon);
        const QPointF iconCentre = icon->mapToScene(QPointF(icon->width() / 2, icon->height() / 2));
        const QRect area
            = target->mapRectToScene(QRectF(-20, -20, target->width() + 40, target->height() + 40))
                  .toAlignedRect()
                  .intersected(QRect(QPoint(0, 0), window.size()));
        const QImage before = window.grabWindow();
        QTest::mousePress(&window, Qt::LeftButton, {}, iconCentre.toPoint());
        QTRY_VERIFY(target->property("down").toBool());
        // The changed pixels around the button: the highlight, and nothing off its centre.
        QRect lit;
        QTRY_VERIFY2(
            [&] {
                lit = norvind::testing::changedArea(before.copy(area), window.grabWindow().copy(area))
                          .translated(area.topLeft());
                return lit.width() >= 24 && QLineF(QRectF(lit).center(), iconCentre).length() <= 2;
            }(),
            qPrintable(QStringLiteral("lit %1,%2 %3x%4, icon centre %5,%6")
                           .arg(lit.x())
                           .arg(lit.y())
                           .arg(lit.width())
                           .arg(lit.height())
                           .arg(iconCentre.x())
                           .arg(iconCentre.y())));
        QTest::mouseRelease(&window, Qt::LeftButton, {}, iconCentre.toPoint());
    }

    void tabsLightUpOnThemselves_data()
    {
        QTest::addColumn<QString>("tab");
        QTest::newRow("Korven") << "korvenTab";
        QTest::newRow("Selmir") << "selmirTab";
    }
    // Hovered and pressed on the dictionary page, a tab lights up on itself, not over the other
    // tab, the search field and the list.
    void tabsLightUpOnThemselves()
    {
        QFETCH(QString, tab);
        QQuickWindow window;
        auto page = makePage(window, {});
        QVERIFY(page);
        auto *korven = Providers::instance().lookup<WordListBridge>(QStringLiteral("KorvenWordBloc"));
        QTRY_COMPARE(korven->status(), WordListBridge::Status::Success);
        norvind::testing::verifyLitOnItself(window, norvind::testing::itemNamed(window, tab));
    }
};

QTEST_MAIN(TelvarPageQmlTest)
#include "telvar_page_qml_test.moc"
