// The settings cards' rules: the name rules and the writes of a change of name (a refused user
// document reported), the general options for an administrator and then for the next user of the
// run, a language change with and without a signed-in user, and a refused switch that returns to
// the stored value.
#include "core/locator.h"
#include "repositories/notifications_repository.h"
#include "settings/controller/notifications_controller.h"
#include "settings/widgets/general_options.h"
#include "settings/widgets/user_preference_card.h"
#include "settings/widgets/user_profile.h"
#include "support/interface_texts.h"
#include "support/repository_test_setup.h"
#include "test_identity_provider.h"

#include <firebase/embedded/auth_embedded.h>
#include <firebase/functions.h>
#include <plugins/preferences.h>

#include <QSignalSpy>
#include <QTest>

using namespace norvind;
using app::NotificationApi;
using testing::SnackBars;
using testing::wait;

// Sets up an embedded auth that verifies tokens from the test identity provider, plus an
// "updateUserLocale" callable that records its argument instead of doing any work. cleanup()
// resets the session after each slot.
class SettingsStateTest : public QObject {
    Q_OBJECT
    std::unique_ptr<toolkit::Localization> loc = testing::englishInterfaceTexts();
    QTemporaryDir dir;
    std::unique_ptr<plugins::PreferenceStore> prefs;
    // Issues the Google tokens the embedded auth accepts, through the verifierConfig handed to it
    // at install.
    testing::TestIdentityProvider idp;
    firebase::EmbeddedAuth *auth = nullptr;
    // Each map the callable received, in call order.
    QList<QVariantMap> localeCalls;

    QStringList subscribed()
    {
        wait(NotificationApi::topics().whenIdle());
        QStringList topics = wait(NotificationApi::messaging().subscribedTopics());
        topics.sort();
        return topics;
    }

private Q_SLOTS:
    void initTestCase()
    {
        prefs = std::make_unique<plugins::PreferenceStore>(dir.filePath("prefs.json"));
        app::locator.reset();
        app::locator.registerSingleton<plugins::PreferenceStore>(prefs.get());
        // The embedded store is set up before the auth install.
        testing::embeddedStore();
        firebase::EmbeddedAuthConfig config;
        config.dataFolder = dir.filePath("identity");
        config.projectId = "norvind-test";
        config.google = idp.verifierConfig();
        auth = wait(firebase::EmbeddedAuth::install(config));
        // The callable is registered under a region and a name; it appends the call data and
        // returns an empty value.
        firebase::registerCallable("europe-central2", "updateUserLocale",
            [this](firebase::CallableContext, QVariant data) -> QCoro::Task<QVariant> {
                localeCalls << data.toMap();
                co_return QVariant();
            });
    }
    void cleanupTestCase()
    {
        wait(NotificationApi::topics().whenIdle());
        app::locator.reset();
        testing::releaseStore();
    }
    // Resetting the session after each slot keeps a signed-in user or an administrator flag from
    // reaching the next one.
    void cleanup() { app::session() = app::Session {}; }

    // Only the length counts: three spaces pass while two letters fail, and 30 characters are
    // still accepted.
    void nameRules_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("two characters") << "ab" << false;
        QTest::newRow("three spaces") << "   " << true;
        QTest::newRow("three letters") << "Ali" << true;
        QTest::newRow("thirty") << QString(30, 'x') << true;
    }
    void nameRules()
    {
        QFETCH(QString, name);
        QFETCH(bool, accepted);
        SnackBars snacks;
        QCOMPARE(app::UserProfilContainerState::submitName(name), accepted);
        const QList<QPair<QString, QString>> refused { { "info",
            toolkit::tr("usernameMustBeAtLeast3Characters") } };
        // A refused name gives exactly one info snack bar; an accepted name gives none.
        QCOMPARE(snacks.shown, accepted ? decltype(refused) {} : refused);
    }

    void nameChangeWritesBothOrReports()
    {
        wait(auth->signInWithCredential(
            firebase::GoogleAuthProvider::credential(idp.tokenFor("501", "amina@example.com", "Amina"))));
        // The session user is set by hand with the uid the embedded auth assigned, so the profile
        // reads the same identity the auth holds.
        app::session().signedInUser
            = app::SessionUser { auth->currentUser()->uid, "amina@example.com", "Amina", {} };
        app::UserProfilContainerState profile;
        QCOMPARE(profile.name(), QString("Amina"));
        QSignalSpy renamed(&profile, &app::UserProfilContainerState::nameChanged);

        // No user document: the write is refused, reported, and the name shown stays.
        SnackBars snacks;
        // Without a user document the change fails with one "Error: ..." snack bar. The auth
        // profile already carries the new name, while the session and the shown name keep the old
        // one.
        QVERIFY(!wait(profile.changeNameAsync("Amina K")));
        QCOMPARE(snacks.shown.size(), 1);
        QCOMPARE(snacks.shown[0].first, QString("error"));
        QVERIFY(snacks.shown[0].second.startsWith("Error: "));
        QCOMPARE(auth->currentUser()->displayName, QString("Amina K"));
        QVERIFY(!app::session().changedDisplayName);
        QCOMPARE(profile.name(), QString("Amina"));

        // Creating the user document with counts lets the next change go through and gives the new
        // header something to read.
        const auto store = testing::embeddedStore();
        wait(store.admin().doc("users/amina@example.com").set({ { "nbPoems", 2 }, { "nbComments", 5 } }));
        QVERIFY(wait(profile.changeNameAsync("   ")));
        // The successful change emits nameChanged exactly once.
        QCOMPARE(renamed.size(), 1);
        QCOMPARE(profile.name(), QString("   "));
        const auto doc = wait(store.admin().doc("users/amina@example.com").get());
        QCOMPARE(doc.get("username").toString(), QString("   "));
        // What the user writes next carries the new name, the only one the backend accepts.
        QCOMPARE(app::session().signedInUser->displayName, QString("   "));
        QVERIFY(doc.get("lastChangeOfName").toDateTime().isValid());

        // A new header reads the counts of the document.
        app::UserProfilContainerState again;
        // The counts arrive asynchronously, hence the polling compare. The document holds no third
        // count, and questions reads 0.
        QTRY_COMPARE(again.poems(), 2);
        QCOMPARE(again.comments(), 5);
        QCOMPARE(again.questions(), 0);
        wait(auth->signOut());
    }

    // With no session user the shown name falls back to "User".
    void nameShownWithoutAnyName() { QCOMPARE(app::UserProfilContainerState().name(), QString("User")); }

    // The administrator entry is put in front only while session().isAdmin holds; replacing the
    // session drops it again.
    void optionsFollowTheUserOfTheMoment()
    {
        auto types = [] {
            QList<app::GeneralOptionType> out;
            for (const app::GeneralOption &o : app::generalOptions())
                out << o.type;
            return out;
        };
        using T = app::GeneralOptionType;
        const QList<T> everyone { T::followUs, T::rateUs, T::inviteFriends };
        QCOMPARE(types(), everyone);
        app::session().isAdmin = true;
        QCOMPARE(types(), (QList<T> { T::adminPanel, T::followUs, T::rateUs, T::inviteFriends }));
        QCOMPARE(app::generalOptions().first().title, QString("Admin Panel"));
        // The next user of the same run is no administrator.
        app::session() = app::Session {};
        QCOMPARE(types(), everyone);
        // options() exposes the same list as variant maps, with translated titles.
        QCOMPARE(app::GeneralOptions::options().first().toMap().value("title").toString(),
            toolkit::tr("followUs"));
        QCOMPARE(app::GeneralOptions::socialMedia().size(), 3);
    }

    void languageChange_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::newRow("signed in") << true;
        QTest::newRow("no user") << false;
    }
    // The slot starts in "ru" with dailyAlar absent (which counts as on) and dailyKic stored
    // false, both topics subscribed. Choosing French must store "fr", switch the interface locale
    // and move the topics. The callable is reached only with a signed-in user.
    void languageChange()
    {
        QFETCH(bool, signedIn);
        localeCalls.clear();
        if (signedIn)
            app::session().signedInUser = app::SessionUser { "u1", "amina@example.com", "Amina", {} };
        prefs->setString("locale", "ru");
        prefs->remove("dailyAlar"); // absent: on
        prefs->setBool("dailyKic", false);
        NotificationApi::topics().subscribe("dailyAlar");
        NotificationApi::topics().subscribe("dailyKic"); // left over: a refresh from the stored "off" ends it

        app::UserPreferenceCardState card;
        QCOMPARE(card.getCurrentLanguage(), QString("Русский"));
        QSignalSpy languageChanged(&card, &app::UserPreferenceCardState::languageChanged);
        card.chooseLanguage("Français");
        QCOMPARE(prefs->getString("locale"), std::optional<QString>("fr"));
        QCOMPARE(loc->locale(), QString("fr"));
        QCOMPARE(card.getCurrentLanguage(), QString("Français"));
        QVERIFY(languageChanged.size() >= 1);
        // dailyAlar moves to its Fr variant, while dailyKic is dropped because its stored value is
        // off.
        QCOMPARE(subscribed().filter("daily"), QStringList { "dailyAlarFr" });
        QVERIFY(!prefs->containsKey("dailyAlar"));
        // The locale call is asynchronous, hence the polling compare; it carries the user's email
        // and the new locale.
        if (signedIn)
            QTRY_COMPARE(localeCalls,
                (QList<QVariantMap> { { { "userEmail", "amina@example.com" }, { "locale", "fr" } } }));
        else
            QCOMPARE(localeCalls.size(), 0);
        QVERIFY(loc->setLocale("en"));
        prefs->remove("locale");
        // With the stored locale removed and the interface in English, the card shows "Нохчийн".
        QCOMPARE(card.getCurrentLanguage(), QString("Нохчийн"));
    }

    // Permission is refused before the card is built; the absent key reads as on.
    void refusedSwitchReturnsToTheStoredValue()
    {
        prefs->remove("dailyKic");
        auto &messaging = NotificationApi::messaging();
        messaging.setPermissionAnswer(firebase::AuthorizationStatus::Denied);
        wait(messaging.requestPermission());
        app::UserPreferenceCardState card;
        QVERIFY(card.dailyKic());
        SnackBars snacks;
        auto asking = card.setNotificationAsync(app::NotificationType::proverbOfDay, false);
        QVERIFY(!card.dailyKic()); // the choice shows at once
        // The refusal resolves to false and the card returns to on; the key stays unwritten, with
        // one snack bar shown.
        QVERIFY(!wait(std::move(asking)));
        QVERIFY(card.dailyKic());
        QCOMPARE(snacks.shown.size(), 1);
        QVERIFY(!prefs->containsKey("dailyKic"));

        messaging.setPermissionAnswer(firebase::AuthorizationStatus::Authorized);
        // Once permission is granted, the same change sticks and writes false.
        QVERIFY(wait(card.setNotificationAsync(app::NotificationType::proverbOfDay, false)));
        QVERIFY(!card.dailyKic());
        QCOMPARE(prefs->getBool("dailyKic"), std::optional<bool>(false));
    }
};

QTEST_MAIN(SettingsStateTest)
#include "settings_state_test.moc"
