// The favourites tab offscreen: the three tabs with their fixed labels; without favourites every tab
// says "noFavourites" without a database request; a saved proverb shows its card in its tab; a failed
// read says "failedToLoad"; each tab lights up on itself under the mouse.
#include "core/supabase_config.h"
#include "support/fake_dictionary_client.h"
#include "utils/globals.h"

#include "support/view_scene.h"
#include <toolkit/localization.h>

#include <QQuickWindow>
#include <QTest>

using namespace norvind::app;
using norvind::testing::FakeDictionaryClient;
using namespace norvind::testing;

// Each test starts signed out, with no favourites and a database holding only proverb 4, and shows
// Favourites.qml on a fresh engine.
class FavouritesQmlTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QQmlEngine> engine;
    // A plain pointer kept after the client moves to SupabaseConfig, used to read the request log
    // and to script failures.
    FakeDictionaryClient *db = nullptr;
    std::unique_ptr<norvind::toolkit::Localization> loc;

    // What each tab's text says ("" while it shows entries or is loading).
    static QStringList tabTexts(QObject *page)
    {
        // The tabs are found by objectName under the page in the order words, proverbs, phrases,
        // so the result lines up with the expected lists below.
        QStringList out;
        for (const char *tab : { "savedWords", "savedProverbs", "savedPhrases" }) {
            QQuickItem *text = itemsNamed(
                page->findChild<QQuickItem *>(QString::fromLatin1(tab)), QStringLiteral("emptyText"), false)
                                   .value(0);
            out << (text ? text->property("text").toString() : QString());
        }
        return out;
    }

private Q_SLOTS:
    void initTestCase() { loc = norvind::testing::viewTextsAndAssets(); }

    void init()
    {
        auto client = std::make_unique<FakeDictionaryClient>();
        db = client.get();
        db->tables.insert(QStringLiteral("kicanash"),
            { { { QStringLiteral("id"), 4 }, { QStringLiteral("kic"), QString::fromUtf8("Кица") } } });
        SupabaseConfig::setClient(std::move(client));
        Globals::setUserFavourites(UserFavourites::empty());
        session().signedInUser.reset();
        engine = viewEngine();
    }

    void cleanup() { engine.reset(); }

    void noFavouritesInAnyTab()
    {
        QQuickWindow window;
        auto page = showPage(
            *engine, window, QStringLiteral("qrc:/qt-project.org/imports/Norvind/Favourites/Favourites.qml"));
        QVERIFY(page);
        QStringList labels;
        // The labels come from the modelData of favouritesTab0 to favouritesTab2, in tab order.
        for (int i = 0; i < 3; ++i)
            for (QQuickItem *tab : itemsNamed(window.contentItem(), QStringLiteral("favouritesTab%1").arg(i)))
                labels << tab->property("modelData").toString();
        QCOMPARE(labels,
            (QStringList {
                QString::fromUtf8("Дешнаш"), QString::fromUtf8("Кицанаш"), QString::fromUtf8("Аларш") }));
        const QString none = loc->text(QStringLiteral("noFavourites"));
        QTRY_COMPARE(tabTexts(page.get()), (QStringList { none, none, none }));
        // With every favourite list empty, the tabs show their message without asking the
        // database, so the log stays empty.
        QVERIFY(db->log.isEmpty());
    }

    void aSavedProverbAndAFailedRead()
    {
        // A saved proverb and a saved expression, where only the request named ferhold_alarsh
        // fails. So the expressions' tab reads failedToLoad and the proverbs' tab shows card 4.
        // The words' tab, with nothing saved, reads noFavourites.
        Globals::userFavourites().addFavourite(FavouriteType::proverb, QStringLiteral("4"));
        Globals::userFavourites().addFavourite(FavouriteType::expression, QStringLiteral("9"));
        db->fails = [](const FakeDictionaryClient::Request &r) {
            return r.name == QStringLiteral("ferhold_alarsh");
        };
        QQuickWindow window;
        auto page = showPage(
            *engine, window, QStringLiteral("qrc:/qt-project.org/imports/Norvind/Favourites/Favourites.qml"));
        QTRY_COMPARE(tabTexts(page.get()),
            (QStringList { loc->text(QStringLiteral("noFavourites")), QString(),
                loc->text(QStringLiteral("failedToLoad")) }));
        QQuickItem *proverbs = page->findChild<QQuickItem *>(QStringLiteral("savedProverbs"));
        QTRY_COMPARE(itemsNamed(proverbs, QStringLiteral("proverbTile"), false).size(), 1);
        // The proverbs' tab shows them.
        clickItem(window, itemNamed(window, QStringLiteral("favouritesTab1")));
        QTRY_VERIFY(proverbs->isVisible());
        QTRY_COMPARE(
            page->findChild<QObject *>(QStringLiteral("favouritesPages"))->property("currentIndex").toInt(),
            1);
    }

    void tabsLightUpOnThemselves_data()
    {
        QTest::addColumn<int>("tab");
        QTest::newRow("words") << 0;
        QTest::newRow("proverbs") << 1;
        QTest::newRow("expressions") << 2;
    }
    void tabsLightUpOnThemselves()
    {
        QFETCH(int, tab);
        QQuickWindow window;
        auto page = showPage(
            *engine, window, QStringLiteral("qrc:/qt-project.org/imports/Norvind/Favourites/Favourites.qml"));
        QVERIFY(page);
        const QString none = loc->text(QStringLiteral("noFavourites"));
        // Waits until all three tabs have settled on their message before checking that the tab
        // lights up under the mouse.
        QTRY_COMPARE(tabTexts(page.get()), (QStringList { none, none, none }));
        verifyLitOnItself(window, itemNamed(window, QStringLiteral("favouritesTab%1").arg(tab)));
    }
};

// QTEST_MAIN gives a GUI application, which the windows and mouse events of these tests need.
QTEST_MAIN(FavouritesQmlTest)
#include "favourites_qml_test.moc"
