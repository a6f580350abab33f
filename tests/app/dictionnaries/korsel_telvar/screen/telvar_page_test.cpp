// The dictionary page's logic with the app-wide holders over a scripted database: the opening
// requests, the route text's immediate search, the field's searches, the far-end fetches and the
// back actions.
#include "base/providers.h"
#include "core/supabase_config.h"
#include "dictionnaries/korsel_telvar/screen/telvar_screen.h"
#include "dictionnaries/korsel_telvar/search_bloc/search_word_bridge.h"
#include "dictionnaries/korsel_telvar/word_list_bridge.h"
#include "support/fake_dictionary_client.h"
#include "utils/globals.h"

#include <QAbstractItemModelTester>
#include <QTest>

using namespace norvind::app;
using norvind::testing::FakeDictionaryClient;

// Each test installs a fresh fake database client and providers, and a router with /tab and two
// dictionary routes. The global navigation key points at that router, so the controller's back
// actions move it.
class TelvarPageTest : public QObject {
    Q_OBJECT

    FakeDictionaryClient *db = nullptr;
    std::unique_ptr<norvind::toolkit::Router> router;
    // Check every change of the lists the page shows against the rules of Qt's item models.
    std::vector<std::unique_ptr<QAbstractItemModelTester>> modelTesters;

    SearchWordBlocBridge *search()
    {
        return Providers::instance().lookup<SearchWordBlocBridge>(QStringLiteral("SearchWordBloc"));
    }
    // Each logged call is written as its name. A call with arguments also gets ":" and its
    // search_term, so table loads appear as bare names and searches as "name:term".
    QStringList requests() const
    {
        QStringList out;
        for (const auto &r : db->log)
            out << r.name
                    + (r.arguments.isEmpty()
                            ? QString()
                            : QLatin1Char(':') + r.arguments.value(QStringLiteral("search_term")).toString());
        return out;
    }

private Q_SLOTS:
    void init()
    {
        auto client = std::make_unique<FakeDictionaryClient>();
        db = client.get();
        SupabaseConfig::setClient(std::move(client));
        installProviders(Providers::instance());
        const QUrl page(QStringLiteral("qrc:/none.qml"));
        router = std::make_unique<norvind::toolkit::Router>(
            QVector<norvind::toolkit::Route> { { QStringLiteral("/tab"), page, {}, false, {} },
                { QStringLiteral("/dictionary/:processedTextSearch"), page, {}, true, {} },
                { QStringLiteral("/dictionary"), page, {}, true, {} } },
            QStringLiteral("/tab"), page);
        // cleanup sets the key back to null before it destroys the router.
        Globals::instance().navKey()->setCurrentState(router.get());
        auto &providers = Providers::instance();
        // The testers are attached after installProviders, so they watch the models of this test's
        // holders.
        for (QAbstractItemModel *model :
            std::initializer_list<QAbstractItemModel *> { search()->result(), search()->words(),
                search()->translationWords(), search()->verses(), search()->similarWords(),
                providers.lookup<WordListBridge>(QStringLiteral("KorvenWordBloc"))->words(),
                providers.lookup<WordListBridge>(QStringLiteral("SelmirWordBloc"))->words() })
            modelTesters.push_back(std::make_unique<QAbstractItemModelTester>(model));
    }
    void cleanup()
    {
        modelTesters.clear();
        Globals::instance().navKey()->setCurrentState(nullptr);
        router.reset();
    }

    void theHoldersTakeTheirPlacesBeforeTheTheme()
    {
        const QStringList names = Providers::instance().names();
        // The first five names are in registration order, with ThemeCubit fifth.
        QCOMPARE(names.mid(0, 5),
            (QStringList { QStringLiteral("KorvenWordBloc"), QStringLiteral("SelmirWordBloc"),
                QStringLiteral("SearchWordBloc"), QStringLiteral("CustomWordBloc"),
                QStringLiteral("ThemeCubit") }));
    }

    void openingAsksForPagesAndCustomWords()
    {
        TelvarPageController page;
        // With no route text, open() returns an empty string.
        QCOMPARE(page.open(), QString());
        QVERIFY(!page.hasRouteText());
        QCOMPARE(requests(),
            (QStringList { QStringLiteral("korven_telvar"), QStringLiteral("selmir_telvar"),
                QStringLiteral("custom_words") }));
        QCOMPARE(search()->status(), SearchWordBlocBridge::Status::Initial);
    }

    void aRouteTextIsSearchedAtOnceAndOnce()
    {
        TelvarPageController page;
        // The route text ends in a Latin "l", and normalisation turns it into a palochka before it
        // is sent.
        page.setProcessedTextSearch(QString::fromUtf8("дl"));
        // Shorter than the 100 ms wait below, so a leftover debounce would fire inside it.
        page.debouncer()->setInterval(30);
        const QString text = page.open();
        QCOMPARE(text, QString::fromUtf8("дl"));
        // Clears the opening loads, so that the first entry of requests() is the search.
        db->log.clear();
        // The view puts the text in the field and the caret at its end, then asks for the search.
        page.searchChanged(text);
        page.searchChanged(text);
        // Searches at once. The two field changes above had started a debounce, and the check at
        // the end shows that it sends nothing more.
        page.searchRouteText();
        QCOMPARE(requests().value(0), QString::fromUtf8("search_korven_word:дӀ"));
        QCOMPARE(search()->query(), QString::fromUtf8("дӀ")); // the query as sent: normalised
        const int sent = int(db->log.size());
        QTest::qWait(100);
        QCOMPARE(int(db->log.size()), sent); // no second search from the field's timer
    }

    void theFieldSearchesAndCancels()
    {
        TelvarPageController page;
        page.debouncer()->setInterval(20);
        page.searchChanged(QString::fromUtf8("ду"));
        // QTRY because the field's search goes through the 20 ms debounce.
        QTRY_COMPARE(search()->status(), SearchWordBlocBridge::Status::Success);
        page.searchChanged(QString());
        QCOMPARE(search()->status(), SearchWordBlocBridge::Status::Initial);
    }

    void theFarEndLoadsTheTabsNextPage()
    {
        TelvarPageController page;
        // Reaching the end of the Selmir tab asks only for the next Selmir page.
        page.scrolledToEnd(TelvarPageController::Selmir);
        QCOMPARE(requests(), QStringList { QStringLiteral("selmir_telvar") });
    }

    void backWithoutARouteTextPopsAndCancels()
    {
        // Pushed over /tab, so popping goes back to /tab.
        router->push(QStringLiteral("/dictionary"));
        search()->search(QString::fromUtf8("ду"));
        TelvarPageController page;
        page.backAction();
        QCOMPARE(router->location(), QStringLiteral("/tab"));
        QCOMPARE(search()->status(), SearchWordBlocBridge::Status::Initial);
    }

    void backWithARouteTextReturnsWithoutCancelling_data()
    {
        QTest::addColumn<bool>("below");
        QTest::newRow("a page below") << true;
        QTest::newRow("alone") << false;
    }
    void backWithARouteTextReturnsWithoutCancelling()
    {
        QFETCH(bool, below);
        // Push keeps /tab below, while go replaces the stack. Either way, back ends at /tab with
        // depth 1 and the search still successful.
        if (below)
            router->push(QStringLiteral("/dictionary/x"));
        else
            router->go(QStringLiteral("/dictionary/x"));
        search()->search(QString::fromUtf8("ду"));
        TelvarPageController page;
        page.setProcessedTextSearch(QStringLiteral("x"));
        page.backAction();
        QCOMPARE(router->location(), QStringLiteral("/tab"));
        QCOMPARE(router->depth(), 1);
        QCOMPARE(search()->status(), SearchWordBlocBridge::Status::Success);
    }

    void backRequests()
    {
        search()->search(QString::fromUtf8("ду"));
        TelvarPageController page;
        // Returns true and leaves the result alone.
        QVERIFY(page.backRequest(true)); // only the focus goes
        QCOMPARE(search()->status(), SearchWordBlocBridge::Status::Success);
        // Returns false and cancels the search.
        QVERIFY(!page.backRequest(false));
        QCOMPARE(search()->status(), SearchWordBlocBridge::Status::Initial);

        search()->search(QString::fromUtf8("ду"));
        page.setProcessedTextSearch(QStringLiteral("x"));
        // With a route text set, it returns false and the result is kept.
        QVERIFY(!page.backRequest(false));
        QCOMPARE(search()->status(), SearchWordBlocBridge::Status::Success);
    }
};

QTEST_GUILESS_MAIN(TelvarPageTest)
#include "telvar_page_test.moc"
