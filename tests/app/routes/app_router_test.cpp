// The application's route table: order, pages, transitions, and the error page of an unknown path.
#include "routes/app_router.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTest>

using namespace norvind;
using toolkit::Transition;

// Each routing slot builds a toolkit::Router from app::appRoutes(), a start location and the
// ErrorPage URL as the fallback. It then reads pageDescription() of the top stack entry, a map
// with component, transition, properties and, for some routes, pageKey.
class AppRouterTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Walks the live table in order and looks up each path's index in the full list. Paths of the
    // full list that the table lacks are skipped, so a partial table passes as long as its order
    // agrees.
    void tableOrder()
    {
        // The whole table in its matching order; routes join it as their pages land.
        const QStringList full = { "/home", "/settings", "/tab", "/", "/proverbs",
            "/dictionary/:processedTextSearch", "/dictionary", "/forum/:postId", "/forum", "/expressions",
            "/poems", "/cleanings", "/adminpanel", "/poemfullscreen", "/about", "/texttranslator", "/scan" };
        // Starting at -1 lets the first route sit at index 0. An unknown path has indexOf -1, and
        // -1 > -1 is false, so it fails even in first place.
        int last = -1;
        QStringList paths;
        for (const auto &r : app::appRoutes()) {
            const int at = full.indexOf(r.path);
            // The comparison is strict, so a duplicate path also fails, not only a reversed one.
            // For example, a table of "/home" then "/tab" passes (indices 0 then 2), while "/tab"
            // then "/home" fails (2 then 0).
            QVERIFY2(at > last, qPrintable(r.path + " is out of order or unknown"));
            last = at;
            paths << r.path;
        }
        // Order alone would accept a table lacking these two, so their presence is checked
        // separately.
        QVERIFY(paths.contains("/tab"));
        QVERIFY(paths.contains("/"));
    }

    // The rows pair a location with the component expected on top. An empty page string selects
    // the error-page branch of matching(), where the unmatched location must come back as
    // errorText.
    void matching_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("page"); // "" for no match
        QTest::addColumn<QString>("transition");
        // The root path is expected to open the authentication gate page, not the tab shell.
        QTest::newRow("gate") << "/"
                              << "qrc:/qt-project.org/imports/Norvind/Authentication/RootPage.qml"
                              << "default";
        QTest::newRow("tab shell") << "/tab"
                                   << "qrc:/qt-project.org/imports/Norvind/BottomNavigation/TabScreen.qml"
                                   << "default";
        // The query part is not part of the match: "/tab?x=1" must reach the same TabScreen as
        // "/tab".
        QTest::newRow("tab shell with query")
            << "/tab?x=1"
            << "qrc:/qt-project.org/imports/Norvind/BottomNavigation/TabScreen.qml"
            << "default";
        QTest::newRow("cleaning") << "/cleanings"
                                  << "qrc:/qt-project.org/imports/Norvind/Cleaning/Cleaning.qml"
                                  << "default";
        QTest::newRow("moderation panel") << "/adminpanel"
                                          << "qrc:/qt-project.org/imports/Norvind/AdminPanel/AdminPanel.qml"
                                          << "default";
        // Two distinct paths share one component; the row pins "/poemfullscreen" to
        // AdminPanel.qml.
        QTest::newRow("moderation panel, second path")
            << "/poemfullscreen"
            << "qrc:/qt-project.org/imports/Norvind/AdminPanel/AdminPanel.qml"
            << "default";
        QTest::newRow("poems") << "/poems"
                               << "qrc:/qt-project.org/imports/Norvind/Poems/poems_cards_screen/Poems.qml"
                               << "default";
        QTest::newRow("text translator")
            << "/texttranslator"
            << "qrc:/qt-project.org/imports/Norvind/TextTranslator/TextTranslator.qml"
            << "default";
        QTest::newRow("unknown") << "/nowhere"
                                 << ""
                                 << "default";
        // Matching is on whole paths, not prefixes: "/tab" exists, yet "/tab/1" must fall through
        // to the error page.
        QTest::newRow("extra segment") << "/tab/1"
                                       << ""
                                       << "default";
    }
    // All rows, matched or not, use the "default" transition, unlike the forum routes below.
    void matching()
    {
        QFETCH(QString, location);
        QFETCH(QString, page);
        QFETCH(QString, transition);
        toolkit::Router router(
            app::appRoutes(), location, QUrl("qrc:/qt-project.org/imports/Norvind/Base/ErrorPage.qml"));
        const QVariantMap d = router.pageDescription(router.stack().back().id);
        QCOMPARE(d.value("transition").toString(), transition);
        // Unmatched case: for "/nowhere" the description carries ErrorPage.qml and properties
        // {errorText: "/nowhere"}.
        if (page.isEmpty()) {
            QCOMPARE(
                d.value("component").toUrl(), QUrl("qrc:/qt-project.org/imports/Norvind/Base/ErrorPage.qml"));
            QCOMPARE(d.value("properties").toMap().value("errorText").toString(), location);
        } else {
            QCOMPARE(d.value("component").toUrl(), QUrl(page));
            // Pages without path parameters get empty properties and no pageKey, the opposite of
            // what forumRoutes requires.
            QVERIFY(d.value("properties").toMap().isEmpty());
            QVERIFY(!d.contains("pageKey"));
        }
        // Every page of the table exists in the application.
        QVERIFY(QFile::exists(d.value("component").toUrl().toString().mid(3)));
    }

    // Each ":postId" segment becomes a property of that name. "%2F" is decoded only after the path
    // is split into segments, so "/forum/a%2Fb" still matches the one-segment parameter, with
    // value "a/b".
    void forumRoutes_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QVariantMap>("properties");
        QTest::newRow("forum") << "/forum" << QVariantMap {};
        QTest::newRow("a post") << "/forum/p42" << QVariantMap { { "postId", "p42" } };
        QTest::newRow("an encoded slash stays in its segment")
            << "/forum/a%2Fb" << QVariantMap { { "postId", "a/b" } };
    }
    // Both the bare and the parameterised forum path open ForumScreen with slideFromLeft and carry
    // a pageKey, whether or not there are properties.
    void forumRoutes()
    {
        QFETCH(QString, location);
        QFETCH(QVariantMap, properties);
        toolkit::Router router(
            app::appRoutes(), location, QUrl("qrc:/qt-project.org/imports/Norvind/Base/ErrorPage.qml"));
        const QVariantMap d = router.pageDescription(router.stack().back().id);
        QCOMPARE(
            d.value("component").toUrl(), QUrl("qrc:/qt-project.org/imports/Norvind/Forum/ForumScreen.qml"));
        QCOMPARE(d.value("transition").toString(), QStringLiteral("slideFromLeft"));
        QCOMPARE(d.value("properties").toMap(), properties);
        QVERIFY(d.contains("pageKey"));
    }

    // Instantiates the error page on its own with errorText set, then searches every descendant
    // for a text property with the full message. The check holds whichever child displays it.
    void errorPageText()
    {
        QQmlEngine engine;
        QQmlComponent c(&engine, QUrl("qrc:/qt-project.org/imports/Norvind/Base/ErrorPage.qml"));
        std::unique_ptr<QObject> page(c.createWithInitialProperties({ { "errorText", "/nowhere" } }));
        QVERIFY2(page, qPrintable(c.errorString()));
        bool found = false;
        for (QObject *o : page->findChildren<QObject *>())
            found = found || o->property("text").toString() == "Route /nowhere not found";
        QVERIFY(found);
    }

    // A replace, a push onto an unknown path and then go("/") must collapse the stack to the
    // single root entry.
    void goRootLeavesOnlyTheGate()
    {
        toolkit::Router router(
            app::appRoutes(), "/", QUrl("qrc:/qt-project.org/imports/Norvind/Base/ErrorPage.qml"));
        router.replace("/tab");
        router.push("/nowhere");
        router.go("/");
        QCOMPARE(router.depth(), 1);
        QCOMPARE(router.location(), QString("/"));
        // match.routeIndex indexes routes(), so this checks which route the remaining entry
        // matched, not just the location string.
        QCOMPARE(router.routes()[router.stack().back().match.routeIndex].path, QString("/"));
    }
};

QTEST_MAIN(AppRouterTest)
#include "app_router_test.moc"
