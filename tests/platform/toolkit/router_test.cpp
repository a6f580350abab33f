// Router: ordered matching, path parameters, the error page, and the navigator's stack operations,
// also with a page pushed outside the route table.
#include <toolkit/router.h>

#include <QSignalSpy>
#include <QTest>

using namespace norvind::toolkit;

namespace {
QVector<Route> table()
{
    auto r = [](const char *p, Transition t = Transition::Default) {
        return Route { QString::fromUtf8(p), QUrl(QStringLiteral("qrc:/page.qml")), t, false, {} };
    };
    return { r("/home"), r("/"), r("/dictionary/:processedTextSearch", Transition::SlideUp),
        r("/dictionary", Transition::SlideFromLeft), r("/forum/:postId"), r("/forum"), r("/a/:x/b/:y") };
}
} // namespace

class RouterTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void matching_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<int>("route");
        QTest::addColumn<QVariantMap>("params");
        QTest::newRow("root") << "/" << 1 << QVariantMap {};
        QTest::newRow("plain") << "/dictionary" << 3 << QVariantMap {};
        QTest::newRow("param before plain")
            << "/dictionary/нана" << 2 << QVariantMap { { "processedTextSearch", "нана" } };
        QTest::newRow("encoded param") << "/dictionary/%D0%BD%D0%B0%D0%BD%D0%B0" << 2
                                       << QVariantMap { { "processedTextSearch", "нана" } };
        QTest::newRow("post id") << "/forum/abc123" << 4 << QVariantMap { { "postId", "abc123" } };
        QTest::newRow("encoded slash stays in its segment")
            << "/dictionary/a%2Fb" << 2 << QVariantMap { { "processedTextSearch", "a/b" } };
        QTest::newRow("decoded once")
            << "/dictionary/%2541" << 2 << QVariantMap { { "processedTextSearch", "%41" } };
        QTest::newRow("two params") << "/a/1/b/2" << 6 << QVariantMap { { "x", "1" }, { "y", "2" } };
        QTest::newRow("unknown segment") << "/nowhere" << -1 << QVariantMap {};
        QTest::newRow("too deep") << "/forum/1/2" << -1 << QVariantMap {};
        QTest::newRow("literal mismatch") << "/a/1/c/2" << -1 << QVariantMap {};
    }
    void matching()
    {
        QFETCH(QString, location);
        QFETCH(int, route);
        QFETCH(QVariantMap, params);
        const RouteMatch m = matchLocation(table(), location);
        QCOMPARE(m.routeIndex, route);
        QCOMPARE(m.params, params);
        QCOMPARE(m.ok(), route >= 0);
    }

    void errorPageNamesTheLocation()
    {
        Router router(table(), QStringLiteral("/nowhere"), QUrl(QStringLiteral("qrc:/error.qml")));
        const QVariantMap d = router.pageDescription(router.entryIds().first().toInt());
        QCOMPARE(d.value("component").toUrl(), QUrl(QStringLiteral("qrc:/error.qml")));
        QCOMPARE(d.value("properties").toMap().value("errorText").toString(), QStringLiteral("/nowhere"));
    }

    void pageDescriptionCarriesTransitionAndParams()
    {
        Router router(table(), QStringLiteral("/dictionary/мот"), QUrl());
        const QVariantMap d = router.pageDescription(router.entryIds().first().toInt());
        QCOMPARE(d.value("transition").toString(), QStringLiteral("slideUp"));
        QCOMPARE(
            d.value("properties").toMap().value("processedTextSearch").toString(), QStringLiteral("мот"));
    }

    void stackOperations()
    {
        Router router(table(), QStringLiteral("/"), QUrl());
        QSignalSpy pushed(&router, &Router::pushed);
        QVERIFY(!router.canPop());
        QVERIFY(!router.pop());
        router.push(QStringLiteral("/dictionary"));
        router.push(QStringLiteral("/forum"));
        QCOMPARE(pushed.count(), 2);
        QCOMPARE(router.depth(), 3);
        router.replace(QStringLiteral("/home"));
        QCOMPARE(router.depth(), 3);
        QCOMPARE(router.location(), QStringLiteral("/home"));
        QVERIFY(router.pop());
        QCOMPARE(router.location(), QStringLiteral("/dictionary"));
        router.go(QStringLiteral("/"));
        QCOMPARE(router.depth(), 1);
        QVERIFY(!router.canPop());
    }

    void pageOutsideTheTablePopsLikeAnyPage()
    {
        Router router(table(), QStringLiteral("/forum"), QUrl());
        const QUrl page(QStringLiteral("qrc:/full.qml"));
        router.pushPage(page, { { QStringLiteral("startIndex"), 2 } });
        QCOMPARE(router.depth(), 2);
        QCOMPARE(router.location(), QStringLiteral("/forum"));
        const QVariantMap d = router.pageDescription(router.entryIds().last().toInt());
        QCOMPARE(d.value("component").toUrl(), page);
        QCOMPARE(d.value("properties").toMap().value("startIndex").toInt(), 2);
        QVERIFY(router.pop());
        QCOMPARE(router.depth(), 1);
    }
};

QTEST_GUILESS_MAIN(RouterTest)
#include "router_test.moc"
