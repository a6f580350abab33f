// The home tab offscreen: a tap on a tile bounces it and then pushes its route once, however often
// it is tapped meanwhile; the banner area follows the "showBanner" preference and the removal
// dialog's answer; the shop dialog opens the configured addresses and closes on Escape; the day's
// cards show when they are written after the hub showed; a tap on the expression of the day opens
// its details, also when its content scrolls.
#include "core/config.h"
#include "core/locator.h"
#include "home/daily_cards.h"
#include "routes/app_router.h"
#include "support/repository_test_setup.h"

#include "support/view_scene.h"
#include <plugins/launcher.h>
#include <plugins/preferences.h>
#include <toolkit/localization.h>
#include <toolkit/router.h>

#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

using namespace norvind;
using namespace norvind::app;
using testing::clickItem;

// Each test builds its own engine, window and page. init removes the preferences file and sends
// the router back to /tab, so every test starts as a first run with an empty history.
class HomePageQmlTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    std::unique_ptr<plugins::PreferenceStore> prefs;
    // Keeps the view texts and assets loaded for the whole test case.
    std::unique_ptr<toolkit::Localization> loc;
    // Every URL handed to the launcher; the opener in initTestCase records these instead of
    // opening them.
    QList<QUrl> opened;

    std::unique_ptr<QObject> makePage(QQmlEngine &engine, QQuickWindow &window)
    {
        // Uses a fixed 1000×1200 window so the tile layout is the same in every test. The shared
        // store and locator must be set up before this is called.
        return testing::showPage(engine, window,
            QStringLiteral("qrc:/qt-project.org/imports/Norvind/Home/HomePage.qml"), {}, QSize(1000, 1200));
    }

    // An item by name in the visual tree, shown or not (repeated items have no object parent to search).
    static QQuickItem *find(QQuickWindow &window, const QString &name)
    {
        return testing::itemNamed(window, name, false);
    }

    static QStringList stackLocations()
    {
        QStringList out;
        // Locations in push order; after init the first entry is /tab.
        for (const auto &entry : goRouter().stack())
            out << entry.match.location;
        return out;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        loc = testing::viewTextsAndAssets();
        testing::embeddedStore();
        // Returning true reports each open as done, so the page goes on as if the address had
        // opened.
        plugins::UrlLauncher::setOpener([this](const QUrl &url) {
            opened << url;
            return true;
        });
    }
    void cleanupTestCase()
    {
        plugins::UrlLauncher::setOpener({});
        locator.reset();
        testing::releaseStore();
    }
    void init()
    {
        // Removing the file means no showBanner key exists, so the banner area starts in its
        // first-run state.
        QFile::remove(dir.filePath(QStringLiteral("prefs.json")));
        prefs = std::make_unique<plugins::PreferenceStore>(dir.filePath(QStringLiteral("prefs.json")));
        locator.reset();
        locator.registerSingleton<plugins::PreferenceStore>(prefs.get());
        goRouter().go(QStringLiteral("/tab"));
        opened.clear();
    }

    void eachTilePushesItsRouteOnceAfterTheBounce_data()
    {
        QTest::addColumn<int>("tile");
        QTest::addColumn<QString>("route");
        // The list order follows tile0 to tile5. Row i expects tile i to push routes[i].
        const QStringList routes
            = { "/dictionary", "/expressions", "/proverbs", "/poems", "/texttranslator", "/cleanings" };
        for (int i = 0; i < routes.size(); ++i)
            QTest::newRow(qPrintable(routes[i])) << i << routes[i];
    }
    void eachTilePushesItsRouteOnceAfterTheBounce()
    {
        QFETCH(int, tile);
        QFETCH(QString, route);
        QQmlEngine engine;
        QQuickWindow window;
        auto page = makePage(engine, window);
        QVERIFY(page);
        auto *item = find(window, QStringLiteral("tile%1").arg(tile));
        QVERIFY(item);
        // Waits for exposure so the tile rectangles and the clicks below use the laid-out scene.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // No two tiles share a point, so a tap reaches one tile only.
        QList<QRectF> rects;
        for (int i = 0; i < 6; ++i) {
            QQuickItem *t = find(window, QStringLiteral("tile%1").arg(i));
            QVERIFY(t && t->width() > 0);
            const QRectF r = t->mapRectToScene(t->boundingRect());
            // Each tile's scene rectangle is checked against those already seen. Any overlap would
            // let a tap land on two tiles and push two routes.
            for (const QRectF &other : rects)
                QVERIFY(!r.intersects(other));
            rects << r;
        }
        clickItem(window, item);
        // A second tap during the bounce must not add a second push.
        clickItem(window, item);
        // The action waits for the bounce.
        QCOMPARE(stackLocations(), QStringList({ "/tab" }));
        QTRY_COMPARE(stackLocations(), QStringList({ "/tab", route }));
        // Gives a queued second action time to fire. The check after it proves the route was
        // pushed once only.
        QTest::qWait(300);
        QCOMPARE(stackLocations(), QStringList({ "/tab", route }));
    }

    void theBannerAreaFollowsTheRemoval()
    {
        QQmlEngine engine;
        QQuickWindow window;
        auto page = makePage(engine, window);
        QVERIFY(page);
        auto *carousel = find(window, QStringLiteral("bannerCarousel"));
        auto *toy = find(window, QStringLiteral("toyBanner"));
        QVERIFY(carousel && toy);
        // First run: both banners.
        QVERIFY(carousel->isVisible());
        // On a first run the carousel holds both banners and starts on the first page.
        QCOMPARE(carousel->property("count").toInt(), 2);
        QCOMPARE(carousel->property("currentPage").toInt(), 0);

        // The dialog is opened through the banner's method rather than a tap.
        QMetaObject::invokeMethod(toy, "showHideConfirmationDialog");
        QPointer<QObject> dialog;
        // The dialog may appear only after the call, hence the polling. QPointer turns null if the
        // dialog is destroyed when it closes.
        QTRY_VERIFY((dialog = window.findChild<QObject *>(QStringLiteral("hideBannerDialog"))));
        QTRY_VERIFY(dialog->property("opened").toBool());
        QMetaObject::invokeMethod(dialog, "reject");
        // Accepts a dialog that was destroyed as well as one that is only hidden.
        QTRY_VERIFY(!dialog || !dialog->property("visible").toBool());
        QVERIFY(carousel->isVisible());
        // Declining writes nothing, so the preference stays unset.
        QVERIFY(!prefs->containsKey(QStringLiteral("showBanner")));

        QMetaObject::invokeMethod(toy, "showHideConfirmationDialog");
        QTRY_VERIFY((dialog = window.findChild<QObject *>(QStringLiteral("hideBannerDialog")))
            && dialog->property("opened").toBool());
        auto *yes = window.findChild<QQuickItem *>(QStringLiteral("removeButton"));
        QVERIFY(yes);
        clickItem(window, yes);
        QTRY_VERIFY(!carousel->isVisible());
        // Removing stores showBanner as false, and the carousel hides.
        QCOMPARE(prefs->getBool(QStringLiteral("showBanner")), std::optional<bool>(false));
        auto *tv = find(window, QStringLiteral("tvBanner"));
        // The tv banner stays shown after the carousel hides.
        QVERIFY(tv && tv->isVisible());
    }

    void aRemovedBannerStaysRemoved()
    {
        // Written before the page is built, so the page reads the stored value when it is created.
        prefs->setBool(QStringLiteral("showBanner"), false);
        QQmlEngine engine;
        QQuickWindow window;
        auto page = makePage(engine, window);
        QVERIFY(page);
        auto *carousel = find(window, QStringLiteral("bannerCarousel"));
        QVERIFY(carousel);
        QVERIFY(!carousel->isVisible());
    }

    void theShopDialogOpensTheConfiguredAddresses_data()
    {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QString>("address");
        // The expected addresses come from config, so the test follows whatever config holds.
        QTest::newRow("website") << "websiteChoice" << config::productSite();
        QTest::newRow("marketplace") << "marketplaceChoice" << config::marketplaceProductPage();
    }
    void theShopDialogOpensTheConfiguredAddresses()
    {
        QFETCH(QString, choice);
        QFETCH(QString, address);
        QQmlEngine engine;
        QQuickWindow window;
        auto page = makePage(engine, window);
        QVERIFY(page);
        auto *toy = find(window, QStringLiteral("toyBanner"));
        QVERIFY(toy);
        QMetaObject::invokeMethod(toy, "showWebsiteDialog");
        QPointer<QObject> dialog;
        QTRY_VERIFY((dialog = window.findChild<QObject *>(QStringLiteral("websiteDialog")))
            && dialog->property("opened").toBool());
        auto *button = window.findChild<QQuickItem *>(choice);
        QVERIFY(button);
        clickItem(window, button);
        // Exactly one address is opened, the one that belongs to the chosen button.
        QTRY_COMPARE(opened, QList<QUrl>({ QUrl(address) }));
        QTRY_VERIFY(!dialog || !dialog->property("visible").toBool());
    }

    void theShopDialogClosesOnEscape()
    {
        QQmlEngine engine;
        QQuickWindow window;
        // Shows the page in a scene that also counts back actions, in its backs property.
        auto scene = testing::showPageBesideEscape(
            engine, window, QStringLiteral("qrc:/qt-project.org/imports/Norvind/Home/HomePage.qml"));
        QVERIFY(scene);
        QQuickItem *toy = nullptr;
        // The banner may appear only after the scene has loaded, so it is looked up with polling.
        QTRY_VERIFY((toy = find(window, QStringLiteral("toyBanner"))));
        QMetaObject::invokeMethod(toy, "showWebsiteDialog");
        QPointer<QObject> dialog;
        QTRY_VERIFY((dialog = window.findChild<QObject *>(QStringLiteral("websiteDialog")))
            && dialog->property("opened").toBool());
        QTest::keyClick(&window, Qt::Key_Escape);
        QTRY_VERIFY(!dialog || !dialog->property("visible").toBool());
        // Escape closed the dialog, and the scene's back count is expected to stay zero.
        QCOMPARE(scene->property("backs").toInt(), 0);
    }

    void theDaysCardsShowWhenWrittenAfterTheHubShowed()
    {
        const firebase::FirebaseFirestore store = testing::embeddedStore().admin();
        // Both day documents are removed so the hub starts with no cards.
        for (const QString &id : { QStringLiteral("expression"), QStringLiteral("proverb") })
            testing::wait(store.doc(QStringLiteral("dailyNotifications/") + id).remove());
        QQmlEngine engine;
        QQuickWindow window;
        auto page = makePage(engine, window);
        QVERIFY(page);
        // The page's own DailyCards is found by its object name.
        auto *cards = page->findChild<DailyCards *>(QStringLiteral("dailyCards"));
        QVERIFY(cards);
        QTRY_COMPARE(cards->status(), DailyCards::Status::Loaded);
        // With no cards, the carousel is shown in place of the daily row.
        QVERIFY(find(window, QStringLiteral("dailyCarousel"))->isVisible());

        // The backend chooses the day now, with the home tab still showing.
        testing::wait(store.doc(QStringLiteral("dailyNotifications/expression"))
                          .set({ { "word", "Салам" }, { "translation", "Привет" }, { "id", 3 } }));
        testing::wait(store.doc(QStringLiteral("dailyNotifications/proverb"))
                          .set({ { "title", "Кица" }, { "content", "Пословица" } }));
        QQuickItem *row = nullptr;
        // The cards follow the new documents without a reload; the row appears and the carousel
        // hides.
        QTRY_VERIFY((row = find(window, QStringLiteral("dailyRow"))) && row->isVisible());
        QTRY_COMPARE(cards->cards().size(), 2);
        QVERIFY(!find(window, QStringLiteral("dailyCarousel"))->isVisible());
    }

    void aTapOnTheExpressionOfTheDayOpensItsDetails_data()
    {
        QTest::addColumn<QVariantMap>("fields");
        QTest::addColumn<bool>("scrolls");
        QTest::newRow("short") << QVariantMap { { "word", "Салам" }, { "translation", "Привет" },
            { "id", 3 } } << false;
        // Twelve repeats of the long phrase make the content taller than the 360×220 view, so the
        // scroller turns interactive.
        const QString longText = QStringLiteral("очень длинный перевод ").repeated(12);
        QTest::newRow("scrolling") << QVariantMap { { "word", "Салам" }, { "translation", longText },
            { "example", longText }, { "translation2", longText }, { "example2", longText }, { "id", 3 } }
                                   << true;
    }
    void aTapOnTheExpressionOfTheDayOpensItsDetails()
    {
        QFETCH(QVariantMap, fields);
        QFETCH(bool, scrolls);
        // Created with a null parent and owned by this unique_ptr. It is declared before the
        // engine and window, so it is destroyed after them and outlives the view that holds it.
        const std::unique_ptr<DailyCard> card(DailyCard::fromDocument(fields, nullptr));
        QCOMPARE(card->kind(), DailyCard::Kind::Expression);
        QQmlEngine engine;
        QQuickWindow window;
        auto view = testing::showPage(engine, window,
            QStringLiteral("qrc:/qt-project.org/imports/Norvind/Home/DailyAlar.qml"),
            { { QStringLiteral("card"), QVariant::fromValue(card.get()) } }, QSize(360, 220));
        QVERIFY(view);
        auto *scroller = find(window, QStringLiteral("dailyScroller"));
        QVERIFY(scroller);
        // The scroller is interactive only when the content overflows, in the scrolling row.
        QCOMPARE(scroller->property("interactive").toBool(), scrolls);
        // The tap goes to the view's root item. In the scrolling row it must still open the
        // details rather than be taken as a scroll.
        clickItem(window, qobject_cast<QQuickItem *>(view.get()));
        QTRY_VERIFY(window.findChild<QObject *>(QStringLiteral("expressionDetailsSheet")));
    }
};

QTEST_MAIN(HomePageQmlTest)
#include "home_page_qml_test.moc"
