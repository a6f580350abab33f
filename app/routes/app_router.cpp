/*
 * Builds the app's route table, which maps location patterns to QML page URLs with a transition
 * and a flag, and serves it in two ways. goRouter hands a table to one router, built on first call
 * and holding the error page for locations that match nothing. startPage matches the start
 * location against a table of its own, so the start page can be found before the router exists.
 * Each call to appRoutes builds a new table, and the order of its entries is the order of
 * matching.
 */
#include "routes/app_router.h"

#include "core/qml_files.h"

namespace norvind::app {

namespace {
// Turns a path under the QML sources into a page URL through qmlFileUrl.
QUrl page(const char *path)
{
    return qmlFileUrl(QLatin1String(path));
}

// goRouter and startPage both read this one constant, so the router's start and the page reported
// for it cannot drift apart.
const QString kStartLocation = QStringLiteral("/");
} // namespace

// Each route holds its pattern, page URL, transition, flag and an empty last field. Each
// parameterised pattern sits above its plain form: "/dictionary/:processedTextSearch" loads the
// same page as "/dictionary" but slides up instead of from the left.
QVector<toolkit::Route> appRoutes()
{
    using toolkit::Route;
    using toolkit::Transition;
    // Matching order is table order. A route joins the table with its page: "/home" and "/settings"
    // go before "/tab", the pages with slides and "/scan" carry their match's page key.
    return {
        Route { QStringLiteral("/home"), page("Norvind/Home/HomePage.qml"), Transition::Default, false, {} },
        Route { QStringLiteral("/settings"), page("Norvind/Settings/SettingScreen.qml"), Transition::Default,
            false, {} },
        Route { QStringLiteral("/tab"), page("Norvind/BottomNavigation/TabScreen.qml"), Transition::Default,
            false, {} },
        Route { QStringLiteral("/"), page("Norvind/Authentication/RootPage.qml"), Transition::Default, false,
            {} },
        Route { QStringLiteral("/proverbs"),
            page("Norvind/Dictionary/proverbs_telvar/screens/ProverbPage.qml"), Transition::SlideFromLeft,
            true, {} },
        Route { QStringLiteral("/dictionary/:processedTextSearch"),
            page("Norvind/Dictionary/korsel_telvar/screen/TelvarPage.qml"), Transition::SlideUp, true, {} },
        Route { QStringLiteral("/dictionary"), page("Norvind/Dictionary/korsel_telvar/screen/TelvarPage.qml"),
            Transition::SlideFromLeft, true, {} },
        Route { QStringLiteral("/forum/:postId"), page("Norvind/Forum/ForumScreen.qml"),
            Transition::SlideFromLeft, true, {} },
        Route { QStringLiteral("/forum"), page("Norvind/Forum/ForumScreen.qml"), Transition::SlideFromLeft,
            true, {} },
        Route { QStringLiteral("/expressions"),
            page("Norvind/Dictionary/ferhold_telvar/screens/FerholdPage.qml"), Transition::SlideFromLeft,
            true, {} },
        Route { QStringLiteral("/poems"), page("Norvind/Poems/poems_cards_screen/Poems.qml"),
            Transition::Default, false, {} },
        Route { QStringLiteral("/cleanings"), page("Norvind/Cleaning/Cleaning.qml"), Transition::Default,
            false, {} },
        Route { QStringLiteral("/adminpanel"), page("Norvind/AdminPanel/AdminPanel.qml"), Transition::Default,
            false, {} },
        Route { QStringLiteral("/poemfullscreen"), page("Norvind/AdminPanel/AdminPanel.qml"),
            Transition::Default, false, {} },
        Route { QStringLiteral("/about"), page("Norvind/About/About.qml"), Transition::Default, false, {} },
        Route { QStringLiteral("/texttranslator"), page("Norvind/TextTranslator/TextTranslator.qml"),
            Transition::Default, false, {} },
        Route { QStringLiteral("/scan"), page("Norvind/ObjectScanner/screens/ScanPage.qml"),
            Transition::Default, true, {} },
    };
}

// Both the table and the start location are read once, when the router is first built.
toolkit::Router &goRouter()
{
    // The function-local static is set up once, and that set-up is thread-safe. The pointer is
    // never deleted, so no destructor of the router runs at exit.
    static auto *router
        = new toolkit::Router(appRoutes(), kStartLocation, page("Norvind/Base/ErrorPage.qml"));
    return *router;
}

QUrl startPage()
{
    // Builds a table copy instead of calling goRouter, so asking for the start page does not
    // create the router.
    const QVector<toolkit::Route> routes = appRoutes();
    const toolkit::RouteMatch match = toolkit::matchLocation(routes, kStartLocation);
    // With this table, "/" matches the route "/" and gives RootPage.qml. When nothing matches, an
    // empty QUrl is returned.
    return match.ok() ? routes[match.routeIndex].page : QUrl();
}

} // namespace norvind::app
