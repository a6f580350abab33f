// The notification switches on the embedded messaging: the topics each switch leaves subscribed in
// each language, the stored choices, a refused or provisional permission, a messaging service that
// is not there, quick changes that keep their order, the first start, which subscribes the
// topics of the switches shown on once, and the topic of the signed-in user's own devices.
#include "authentication/auth.h"
#include "bottom_navigation/bloc/tab/user_info_loader.h"
#include "core/locator.h"
#include "repositories/notifications_repository.h"
#include "settings/controller/notifications_controller.h"
#include "support/interface_texts.h"
#include "support/repository_test_setup.h"

#include <plugins/preferences.h>

#include <QTest>

using namespace norvind;
using app::NotificationApi;
using testing::wait;

namespace {
// These are the seven topics the switches can touch: three language variants (bare, En, Fr) each
// for the expression and proverb families, and one topic for new poems. The counts 7, 3 and 1 are
// used in switchesLeaveTheLanguagesTopic.
const QStringList kAllTopics = { "dailyAlar", "dailyAlarEn", "dailyAlarFr", "dailyKic", "dailyKicEn",
    "dailyKicFr", "newPoemAddedNotification" };
}

// The preference store lives in a temporary directory and is registered in app::locator, where the
// controller reads it. Topic subscriptions carry over between slots, so each slot first sets the
// topics it starts from.
class NotificationsControllerTest : public QObject {
    Q_OBJECT
    std::unique_ptr<toolkit::Localization> loc = testing::englishInterfaceTexts();
    // Holds prefs.json for the whole run.
    QTemporaryDir dir;
    std::unique_ptr<plugins::PreferenceStore> prefs;

    // Waits until the topic queue is idle before reading; otherwise a queued subscribe or
    // unsubscribe could be missing from the list. The list is sorted so comparisons with literal
    // lists do not depend on subscription order.
    QStringList subscribed()
    {
        wait(NotificationApi::topics().whenIdle());
        QStringList topics = wait(NotificationApi::messaging().subscribedTopics());
        topics.sort();
        return topics;
    }
    // This is the starting state for slots that check which topics a switch removes. The size
    // check confirms that all seven landed.
    void subscribeAll()
    {
        for (const QString &t : kAllTopics)
            NotificationApi::topics().subscribe(t);
        QCOMPARE(subscribed().size(), kAllTopics.size());
    }

private Q_SLOTS:
    // The locator is reset before the store is registered, so nothing from an earlier registration
    // remains when the controller looks the store up.
    void initTestCase()
    {
        prefs = std::make_unique<plugins::PreferenceStore>(dir.filePath("prefs.json"));
        app::locator.reset();
        app::locator.registerSingleton<plugins::PreferenceStore>(prefs.get());
    }
    // Draining the topic queue first keeps queued changes from running after the locator and the
    // store are released.
    void cleanupTestCase()
    {
        wait(NotificationApi::topics().whenIdle());
        app::locator.reset();
        testing::releaseStore();
    }

    // Runs first, before the application's Firebase app exists.
    void withoutMessagingNothingChanges()
    {
        testing::SnackBars snacks;
        // With no messaging service the call returns false and shows the unavailable error; the
        // switch's preference stays unwritten.
        QVERIFY(!wait(app::requestPermission(true, app::expressionOfDay)));
        QCOMPARE(snacks.shown,
            (QList<QPair<QString, QString>> { { "error", toolkit::tr("notificationsUnavailable") } }));
        QVERIFY(!prefs->containsKey("dailyAlar"));
        // The first start's subscription waits for a start with messaging.
        QVERIFY(!wait(app::subscribeSwitchesShownOn()));
        // Neither call writes a stored choice when messaging is absent.
        QVERIFY(!prefs->containsKey("dailyAlar"));
    }

    // answer is an AuthorizationStatus as an int. chosenOff is a preference stored false
    // beforehand. topics is the sorted subscription expected afterwards. With locale "ru" the
    // daily topics are the bare ones.
    void firstStartSubscribesTheSwitchesShownOn_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("chosenOff"); // a preference the user already stored off, or ""
        QTest::addColumn<QStringList>("topics");
        const int allowed = int(firebase::AuthorizationStatus::Authorized);
        QTest::newRow("all absent") << allowed << QString()
                                    << QStringList { "dailyAlar", "dailyKic", "newPoemAddedNotification" };
        QTest::newRow("proverb chosen off")
            << allowed << "dailyKic" << QStringList { "dailyAlar", "newPoemAddedNotification" };
        // The new-poem switch is stored under "newPoemSub" while its topic is
        // "newPoemAddedNotification"; keys and topics differ for this family.
        QTest::newRow("new poems chosen off")
            << allowed << "newPoemSub" << QStringList { "dailyAlar", "dailyKic" };
        // Refused: nothing is subscribed, and every switch ends up stored off.
        QTest::newRow("refused") << int(firebase::AuthorizationStatus::Denied) << QString() << QStringList {};
    }
    void firstStartSubscribesTheSwitchesShownOn()
    {
        QFETCH(int, answer);
        QFETCH(QString, chosenOff);
        QFETCH(QStringList, topics);
        testing::embeddedStore();
        // Starts from no topic at all, so only what the first start subscribes shows up below.
        for (const QString &t : kAllTopics)
            NotificationApi::topics().unsubscribe(t);
        QCOMPARE(subscribed(), QStringList {});
        const QStringList keys { "dailyAlar", "dailyKic", "newPoemSub" };
        // Removing all three keys makes each switch count as never chosen; only chosenOff, when
        // given, gets a stored value.
        for (const QString &key : keys)
            prefs->remove(key);
        if (!chosenOff.isEmpty())
            prefs->setBool(chosenOff, false);
        prefs->setString("locale", "ru");
        auto &messaging = NotificationApi::messaging();
        messaging.setPermissionAnswer(firebase::AuthorizationStatus(answer));
        // The answer is set before and after this request, so the controller's own ask also gets
        // it.
        wait(messaging.requestPermission()); // the stored settings: asked before, with this answer
        messaging.setPermissionAnswer(firebase::AuthorizationStatus(answer));

        testing::SnackBars snacks;
        // The first start reports true even in the refused row; only the second call further down
        // reports false.
        QVERIFY(wait(app::subscribeSwitchesShownOn()));
        QCOMPARE(subscribed(), topics);
        // What the switches read now is what is subscribed.
        const bool allowed = answer == int(firebase::AuthorizationStatus::Authorized);
        // Each key ends up stored: true when allowed and not the one chosen off, false otherwise.
        // For example, in "proverb chosen off", dailyAlar is true, dailyKic is false and
        // newPoemSub is true; in "refused", all three are false.
        for (const QString &key : keys)
            QCOMPARE(prefs->getBool(key), std::optional<bool>(allowed && key != chosenOff));
        QCOMPARE(snacks.shown, (QList<QPair<QString, QString>> {}));

        // Once: a switch turned off later stays off at the next start.
        messaging.setPermissionAnswer(firebase::AuthorizationStatus::Authorized);
        // Only where permission was granted: once the expression switch is turned off, a second
        // first-start call returns false and does not resubscribe dailyAlar.
        if (allowed) {
            QVERIFY(wait(app::requestPermission(false, app::expressionOfDay)));
            QVERIFY(!wait(app::subscribeSwitchesShownOn()));
            QVERIFY(!subscribed().contains("dailyAlar"));
        }
    }

    // There is one row per family, locale and on/off value. left is what remains of the family's
    // own topics: "fr" keeps topic+"Fr", "en" keeps topic+"En", "ru" and "no" keep the bare topic.
    // For example, dailyKic on in "fr" leaves {"dailyKicFr"}, and off leaves nothing.
    void switchesLeaveTheLanguagesTopic_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("value");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("preference");
        QTest::addColumn<QStringList>("left"); // the switch's own topics still subscribed
        // For the two daily families the preference key equals the topic, so one name serves both;
        // new poem is added separately because its key and topic differ.
        const struct {
            int code;
            QString topic;
            QString preference;
        } families[] = { { app::expressionOfDay, "dailyAlar", "dailyAlar" },
            { app::proverbOfDay, "dailyKic", "dailyKic" } };
        for (const auto &f : families) {
            for (const QString locale : { "fr", "en", "ru", "no" }) {
                const QString wanted = locale == "fr" ? f.topic + "Fr"
                    : locale == "en"                  ? f.topic + "En"
                                                      : f.topic;
                QTest::addRow("%s on %s", qPrintable(f.topic), qPrintable(locale))
                    << f.code << true << locale << f.preference << QStringList { wanted };
                QTest::addRow("%s off %s", qPrintable(f.topic), qPrintable(locale))
                    << f.code << false << locale << f.preference << QStringList {};
            }
        }
        // New poem has a single topic in every locale, so on always leaves exactly that one.
        for (const QString locale : { "fr", "en", "ru", "no" }) {
            QTest::addRow("new poem on %s", qPrintable(locale)) << int(
                app::newPoem) << true << locale << "newPoemSub" << QStringList { "newPoemAddedNotification" };
            QTest::addRow("new poem off %s", qPrintable(locale))
                << int(app::newPoem) << false << locale << "newPoemSub" << QStringList {};
        }
    }
    void switchesLeaveTheLanguagesTopic()
    {
        QFETCH(int, code);
        QFETCH(bool, value);
        QFETCH(QString, locale);
        QFETCH(QString, preference);
        QFETCH(QStringList, left);
        testing::embeddedStore();
        subscribeAll();
        prefs->setString("locale", locale);
        // Removing the key first means the value read back afterwards can only come from this
        // call.
        prefs->remove(preference);

        QVERIFY(wait(app::requestPermission(value, code)));
        QCOMPARE(prefs->getBool(preference), std::optional<bool>(value));
        // The prefix picks out the family: "newPoem" matches newPoemAddedNotification, and
        // "dailyAlar" matches dailyAlar, dailyAlarEn and dailyAlarFr.
        const QString family = code == app::newPoem ? "newPoem" : preference;
        QStringList mine;
        for (const QString &t : subscribed())
            if (t.startsWith(family))
                mine << t;
        // For example, dailyAlar on in "fr": dailyAlar and dailyAlarEn are dropped and dailyAlarFr
        // stays, so mine is {"dailyAlarFr"}.
        QCOMPARE(mine, left);
        // The other switches' topics are left alone.
        QCOMPARE(subscribed().size() - mine.size(), kAllTopics.size() - (code == app::newPoem ? 1 : 3));
    }

    void withoutLocaleTheInterfaceLanguageDecides()
    {
        testing::embeddedStore();
        testing::SnackBars snacks; // a mounted host: the interface locale is the one in force
        prefs->remove("locale");
        // No stored locale remains, so the interface locale set here chooses the Fr variant.
        QVERIFY(loc->setLocale("fr"));
        QVERIFY(wait(app::requestPermission(true, app::expressionOfDay)));
        QVERIFY(subscribed().contains("dailyAlarFr"));
        QVERIFY(!subscribed().contains("dailyAlar"));
        QVERIFY(loc->setLocale("en"));
        QVERIFY(wait(app::requestPermission(true, app::expressionOfDay)));
        // Switching to English and turning the switch on again leaves only dailyAlarEn; the Fr
        // topic from the previous step is removed.
        QCOMPARE(subscribed().filter("dailyAlar"), QStringList { "dailyAlarEn" });
    }

    // A provisional answer is held to the same outcome as a refusal.
    void refusedPermissionChangesNothing_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("refused") << int(firebase::AuthorizationStatus::Denied);
        QTest::newRow("provisional") << int(firebase::AuthorizationStatus::Provisional);
    }
    void refusedPermissionChangesNothing()
    {
        QFETCH(int, answer);
        testing::embeddedStore();
        subscribeAll();
        prefs->setBool("dailyKic", true);
        auto &messaging = NotificationApi::messaging();
        messaging.setPermissionAnswer(firebase::AuthorizationStatus(answer));
        wait(messaging.requestPermission()); // the stored settings now say "not allowed"

        testing::SnackBars snacks;
        // Turning the proverb off is refused: false, one error snack bar, the stored true kept,
        // and all seven topics still subscribed.
        QVERIFY(!wait(app::requestPermission(false, app::proverbOfDay)));
        QCOMPARE(snacks.shown,
            (QList<QPair<QString, QString>> {
                { "error", toolkit::tr("notificationsAccesDeniedGoToSettingAndChange") } }));
        QCOMPARE(prefs->getBool("dailyKic"), std::optional<bool>(true));
        QCOMPARE(subscribed().size(), kAllTopics.size());

        // Allowed at the next ask: the change goes through.
        messaging.setPermissionAnswer(firebase::AuthorizationStatus::Authorized);
        // Once permission is granted, the same request stores false and removes every dailyKic
        // language variant.
        QVERIFY(wait(app::requestPermission(false, app::proverbOfDay)));
        QCOMPARE(prefs->getBool("dailyKic"), std::optional<bool>(false));
        QCOMPARE(subscribed().filter("dailyKic"), QStringList {});
    }

    void unknownCodeChangesNothing()
    {
        testing::embeddedStore();
        subscribeAll();
        prefs->remove("dailyAlar");
        prefs->remove("dailyKic");
        // With code 3 the call returns false, writes neither key and leaves all seven topics in
        // place.
        QVERIFY(!wait(app::requestPermission(false, 3)));
        QVERIFY(!prefs->containsKey("dailyAlar") && !prefs->containsKey("dailyKic"));
        QCOMPARE(subscribed().size(), kAllTopics.size());
    }

    void quickChangesKeepTheirOrder()
    {
        testing::embeddedStore();
        prefs->setString("locale", "ru");
        // All three requests start before any of them is awaited. The expected end state (topic
        // subscribed, true stored) is that of the last one, so the changes apply in call order; an
        // off applied last would leave no dailyAlar topic and false stored.
        auto on = app::requestPermission(true, app::expressionOfDay);
        auto off = app::requestPermission(false, app::expressionOfDay);
        auto onAgain = app::requestPermission(true, app::expressionOfDay);
        QVERIFY(wait(std::move(on)) && wait(std::move(off)) && wait(std::move(onAgain)));
        QCOMPARE(subscribed().filter("dailyAlar"), QStringList { "dailyAlar" });
        QCOMPARE(prefs->getBool("dailyAlar"), std::optional<bool>(true));
    }

    // Signed in, the program follows the topic of its user's own devices; signed out, none; the
    // next user's replaces it.
    void theSignedInUsersTopicIsFollowed()
    {
        testing::embeddedStore();
        std::optional<app::SessionUser> user = app::SessionUser { "u1", "anna@example.org", "Anna", {} };
        app::UserInfoSources &sources = app::userInfoSources();
        // The lambdas capture user by reference, so resetting or reassigning it below changes what
        // the next getUserInfo() reads.
        sources.currentUser = [&user] { return user; };
        sources.idTokenClaims = []() -> QCoro::Task<QVariantMap> { co_return QVariantMap {}; };
        sources.userFavourites
            = []() -> QCoro::Task<app::UserFavourites> { co_return app::UserFavourites {}; };
        sources.lastForumChange = []() -> QCoro::Task<QDateTime> { co_return QDateTime::currentDateTime(); };
        app::setIdentityOverride(app::IdentityOverride { {}, {}, []() -> QCoro::Task<> { co_return; } });
        // The two topics come from the same firebase::userTopic() call the code under test is
        // expected to use, so they compare by value.
        const QString anna = firebase::userTopic(QStringLiteral("anna@example.org"));
        const QString omar = firebase::userTopic(QStringLiteral("omar@example.org"));

        QVERIFY(wait(app::getUserInfo()));
        QVERIFY(subscribed().contains(anna));
        app::Auth auth;
        wait(auth.signOut());
        user.reset();
        // Signing out removes the first user's topic.
        QVERIFY(!subscribed().contains(anna));
        user = app::SessionUser { "u2", "omar@example.org", "Omar", {} };
        QVERIFY(wait(app::getUserInfo()));
        // After the second user loads, only that user's topic remains among those containing
        // "user_"; the first user's has not come back.
        QCOMPARE(subscribed().filter(QStringLiteral("user_")), QStringList { omar });

        // The stubs, the identity override and the sources are global, so they are cleared to keep
        // them out of later slots.
        wait(auth.signOut());
        app::setIdentityOverride(std::nullopt);
        sources = {};
    }

    // The refresh calls only move subscriptions: refreshDailyKic(true, "en") leaves dailyKicEn
    // alone, refreshDailyExpression(false, "fr") drops every dailyAlar variant, and the removed
    // dailyKic key is not written back.
    void refreshMovesTopicsWithoutWriting()
    {
        testing::embeddedStore();
        subscribeAll();
        prefs->remove("dailyKic");
        app::refreshDailyKic(true, "en");
        QCOMPARE(subscribed().filter("dailyKic"), QStringList { "dailyKicEn" });
        app::refreshDailyExpression(false, "fr");
        QCOMPARE(subscribed().filter("dailyAlar"), QStringList {});
        QVERIFY(!prefs->containsKey("dailyKic"));
    }
};

QTEST_MAIN(NotificationsControllerTest)
#include "notifications_controller_test.moc"
