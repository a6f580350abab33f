// The home tab's state: which route each opened message pushes, the launching message routed once,
// one subscription per state, and the banner flag from the preferences.
#include "core/locator.h"
#include "home/home_page_state.h"
#include "routes/app_router.h"
#include "support/repository_test_setup.h"

#include <firebase/messaging.h>
#include <plugins/preferences.h>
#include <toolkit/router.h>

#include <QTemporaryDir>
#include <QTest>

using namespace norvind;
using app::HomePageState;
using firebase::RemoteMessage;

namespace {

using Data = QVariantMap;

// A message with only its data map set; routing reads nothing else.
RemoteMessage message(const Data &data)
{
    RemoteMessage m;
    m.data = data;
    return m;
}

QStringList stackLocations()
{
    QStringList out;
    for (const auto &entry : app::goRouter().stack())
        out << entry.match.location;
    return out;
}

} // namespace

// The messaging override is shared by every HomePageState built here. init registers fresh
// preferences and sends the router to /tab before each test.
class HomePageStateTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    std::unique_ptr<plugins::PreferenceStore> prefs;
    std::unique_ptr<firebase::FirebaseMessaging> messaging;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        messaging = std::make_unique<firebase::FirebaseMessaging>(testing::embeddedStore());
        // Installed before any state is built, so each state subscribes to this object.
        HomePageState::setMessagingOverride(messaging.get());
    }
    void cleanupTestCase()
    {
        // Cleared before the messaging object is destroyed, so no state is left holding it.
        HomePageState::setMessagingOverride(nullptr);
        messaging.reset();
        app::locator.reset();
        testing::releaseStore();
    }
    void init()
    {
        QFile::remove(dir.filePath(QStringLiteral("prefs.json")));
        prefs = std::make_unique<plugins::PreferenceStore>(dir.filePath(QStringLiteral("prefs.json")));
        app::locator.reset();
        app::locator.registerSingleton<plugins::PreferenceStore>(prefs.get());
        app::goRouter().go(QStringLiteral("/tab"));
    }

    void routes_data()
    {
        QTest::addColumn<Data>("data");
        QTest::addColumn<QString>("route");
        QTest::newRow("forum") << Data { { "type", "2" } } << "/forum";
        QTest::newRow("poems") << Data { { "type", "1" } } << "/poems";
        QTest::newRow("post") << Data { { "type", "3" }, { "questionId", "abc" } } << "/forum/abc";
        // An empty route means routeForMessage gave no value. A post without a string id, an
        // unknown type, a type with a blank, or a message without a type all push nothing.
        QTest::newRow("post without id") << Data { { "type", "3" } } << "";
        QTest::newRow("post with a number id") << Data { { "type", "3" }, { "questionId", 7 } } << "";
        QTest::newRow("unknown type") << Data { { "type", "4" } } << "";
        QTest::newRow("type with a blank") << Data { { "type", "1 " } } << "";
        QTest::newRow("no type") << Data { { "questionId", "abc" } } << "";
        // The id is percent-encoded as one path segment. A question mark becomes %3F, a hash %23
        // and a slash %2F.
        QTest::newRow("question mark") << Data { { "type", "3" }, { "questionId", "a?b" } } << "/forum/a%3Fb";
        QTest::newRow("hash") << Data { { "type", "3" }, { "questionId", "a#b" } } << "/forum/a%23b";
        QTest::newRow("slash") << Data { { "type", "3" }, { "questionId", "a/b" } } << "/forum/a%2Fb";
        // A percent sign is encoded as well, so "a%2Fb" becomes "a%252Fb". The already encoded
        // slash is not read as a slash.
        QTest::newRow("percent") << Data { { "type", "3" }, { "questionId", "a%2Fb" } } << "/forum/a%252Fb";
    }
    void routes()
    {
        QFETCH(Data, data);
        QFETCH(QString, route);
        QCOMPARE(HomePageState::routeForMessage(data).value_or(QString()), route);
    }

    // Whatever the id holds, the router sees one segment and gives the page exactly that id.
    void aPostIdReachesThePostRouteWhole_data()
    {
        QTest::addColumn<QString>("id");
        for (const char *id : { "abc", "a?b", "a#b", "a/b", "a%2Fb", "ü ö" })
            QTest::newRow(id) << QString::fromUtf8(id);
    }
    void aPostIdReachesThePostRouteWhole()
    {
        QFETCH(QString, id);
        const auto route = HomePageState::routeForMessage({ { "type", "3" }, { "questionId", id } });
        QVERIFY(route);
        // Two routes in the same order as the forum routes. The id must match the first one, not
        // fall through to /forum.
        QVector<toolkit::Route> table { { QStringLiteral("/forum/:postId"), QUrl(), {}, false, {} },
            { QStringLiteral("/forum"), QUrl(), {}, false, {} } };
        const toolkit::RouteMatch match = toolkit::matchLocation(table, *route);
        QCOMPARE(match.routeIndex, 0);
        // The matcher decodes the segment, so the page gets back exactly the id that was sent.
        QCOMPARE(match.params.value(QStringLiteral("postId")).toString(), id);
    }

    void theLaunchingMessageIsRoutedOnceThenOpenedOnes()
    {
        messaging->setInitialMessage(message({ { "type", "3" }, { "questionId", "abc" } }));
        {
            HomePageState state;
            state.setupInteractedMessage();
            // A second setup must neither route the launching message again nor subscribe twice.
            state.setupInteractedMessage();
            QTRY_COMPARE(stackLocations(), QStringList({ "/tab", "/forum/abc" }));
            Q_EMIT messaging->messageOpenedApp(message({ { "type", "1" } }));
            // Compared without polling, so the opened message is routed as soon as it is emitted.
            QCOMPARE(stackLocations(), QStringList({ "/tab", "/forum/abc", "/poems" }));
        }
        // The state of the tab shown again asks again: the launching message was taken.
        app::goRouter().go(QStringLiteral("/tab"));
        HomePageState again;
        again.setupInteractedMessage();
        // Gives a launching message time to be routed if one were still there.
        QTest::qWait(50);
        QCOMPARE(stackLocations(), QStringList({ "/tab" }));
        // The old state's subscription went with it: one push per opened message.
        Q_EMIT messaging->messageOpenedApp(message({ { "type", "2" } }));
        // A single /forum push shows that the destroyed state's subscription is gone.
        QCOMPARE(stackLocations(), QStringList({ "/tab", "/forum" }));
    }

    void withoutASetUpNothingIsRouted()
    {
        HomePageState state;
        // No setup was called, so the state never subscribed and the message pushes nothing.
        Q_EMIT messaging->messageOpenedApp(message({ { "type", "2" } }));
        QCOMPARE(stackLocations(), QStringList({ "/tab" }));
    }

    void theBannerFlag()
    {
        {
            HomePageState firstRun;
            QVERIFY(firstRun.showBanner());
            firstRun.hideBannerForGood();
            QVERIFY(!firstRun.showBanner());
        }
        // The flag is written to the store as false, not only kept in the state.
        QCOMPARE(prefs->getBool(QStringLiteral("showBanner")), std::optional<bool>(false));
        // Read again from the file, as after a restart.
        plugins::PreferenceStore reopened(prefs->filePath());
        app::locator.registerSingleton<plugins::PreferenceStore>(&reopened);
        HomePageState later;
        QVERIFY(!later.showBanner());
        // Puts back the test's own store before the reopened one goes out of scope.
        app::locator.registerSingleton<plugins::PreferenceStore>(prefs.get());
    }
};

QTEST_GUILESS_MAIN(HomePageStateTest)
#include "home_page_state_test.moc"
