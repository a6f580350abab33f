// The about page's state: the version before and after it is read, and the deletion of the account
// within the recent sign-in window, after a re-authentication through the local sign-in provider,
// and refused; the user's document and favourites go with the account.
#include "about/about_state.h"
#include "routes/app_router.h"
#include "support/interface_texts.h"
#include "support/repository_test_setup.h"
#include "test_identity_provider.h"

#include <community/community_triggers.h>
#include <firebase/embedded/auth_embedded.h>
#include <firebase/identity.h>

#include <QSignalSpy>
#include <QTest>

using namespace norvind;
using firebase::GoogleAuthProvider;
using testing::SnackBars;
using testing::wait;

// The test functions share one installed auth service, one store and the fields below, so their
// order matters: the refusal test resets the sign-in counter that the test before it left at one,
// and it signs out at its end.
class AboutStateTest : public QObject {
    Q_OBJECT
    std::unique_ptr<toolkit::Localization> loc = testing::englishInterfaceTexts();
    // Holds the identity service's data folder for the whole run; it is removed along with the
    // test object.
    QTemporaryDir dir;
    // Issues tokens that the auth service's Google verifier accepts, because initTestCase hands
    // the service this provider's verifierConfig.
    testing::TestIdentityProvider idp;
    firebase::EmbeddedAuth *auth = nullptr;
    // The auth service reads its time from here. The tests only move it forward, by 600 seconds
    // each time, so that the last sign-in stops being recent.
    QDateTime now = QDateTime::currentDateTimeUtc();
    // Counts the interactive sign-ins that a re-authentication asked for; zero shows that the
    // recent sign-in was enough.
    int browserSignIns = 0;
    // When set, the interactive sign-in throws the cancel exception instead of returning a
    // credential.
    bool browserRefuses = false;

    // Signs in as subject "77" with the given email. It then writes, as admin, that user's
    // document keyed by the email, one favourites entry, and a second user's document that a
    // deletion must leave alone.
    void signInWithData(const QString &email)
    {
        wait(auth->signInWithCredential(GoogleAuthProvider::credential(idp.tokenFor("77", email))));
        const auto admin = testing::embeddedStore().admin();
        wait(admin.doc("users/" + email).set({ { "nbPoems", 1 } }));
        wait(admin.doc("users/" + email + "/favourites/korven").set({ { "ids", QVariantList { "1" } } }));
        wait(admin.doc("users/other@example.com").set({ { "nbPoems", 3 } }));
    }
    // True while either the user's document or any favourites document remains, so a deletion that
    // removes only one of them still fails the check.
    bool userDataLeft(const QString &email)
    {
        const auto admin = testing::embeddedStore().admin();
        return wait(admin.doc("users/" + email).get()).exists()
            || !wait(admin.collection("users/" + email + "/favourites").get()).docs().isEmpty();
    }

private Q_SLOTS:
    // Installs the embedded auth service once for the run, with the movable clock and the scripted
    // interactive sign-in. It also registers the user-deleted hook, so deleting an account removes
    // the user's data through the community backend.
    void initTestCase()
    {
        const auto store = testing::embeddedStore();
        firebase::EmbeddedAuthConfig config;
        config.dataFolder = dir.filePath("identity");
        config.projectId = "norvind-test";
        config.google = idp.verifierConfig();
        auth = wait(firebase::EmbeddedAuth::install(config));
        // The clock captures this, so later changes to now take effect without installing the
        // service again.
        auth->setClock([this] { return now; });
        // The desktop sign-in of a re-authentication, against the local provider.
        auth->setInteractiveSignIn(
            GoogleAuthProvider::providerId(), [this]() -> QCoro::Task<firebase::AuthCredential> {
                ++browserSignIns;
                // This code is what the refusal test later finds in the snack bar text, in the
                // "[firebase_auth/web-context-cancelled]" form.
                if (browserRefuses)
                    throw firebase::FirebaseAuthException("web-context-cancelled", "The sign-in was closed.");
                // Re-authenticates with the same subject and email that signInWithData uses, so
                // the same account signs in again.
                co_return GoogleAuthProvider::credential(idp.tokenFor("77", "amina@example.com"));
            });
        const auto admin = store.admin();
        // The hook captures the admin handle by value and receives the identity of the deleted
        // caller.
        firebase::addUserDeletedHook([admin](firebase::CallerIdentity user) {
            return backend::community::deleteUserDocument(admin, std::move(user));
        });
    }
    void cleanupTestCase() { testing::releaseStore(); }

    // The state starts with the placeholder "0.0.0" and emits versionChanged once the build
    // version has been read; the spy's wait fails if no signal arrives within its default timeout.
    void versionIsReadAfterTheFirstDraw()
    {
        app::AboutState about;
        QSignalSpy changed(&about, &app::AboutState::versionChanged);
        QCOMPARE(about.version(), QString("0.0.0"));
        QVERIFY(changed.wait());
        QCOMPARE(about.version(), app::AboutState::buildVersion());
        // Guards against buildVersion itself being empty or the placeholder, which would let the
        // comparison above pass without showing anything.
        QVERIFY(!about.version().isEmpty() && about.version() != "0.0.0");
    }

    void deletionWithinTheRecentWindow()
    {
        signInWithData("amina@example.com");
        // Starting at "/about" lets the test see the router move to "/" once the account is gone.
        app::goRouter().go("/about");
        app::AboutState about;
        QSignalSpy deleted(&about, &app::AboutState::accountDeleted);
        QVERIFY(wait(about.deleteUserAccountAsync()));
        QCOMPARE(deleted.size(), 1);
        QVERIFY(!auth->currentUser());
        QCOMPARE(app::goRouter().location(), QString("/"));
        // No interactive sign-in took place, because the sign-in made just before is still inside
        // the recent window.
        QCOMPARE(browserSignIns, 0);
        QVERIFY(!userDataLeft("amina@example.com"));
        QVERIFY(userDataLeft("other@example.com")); // other users keep theirs
    }

    void deletionAfterASecondSignIn()
    {
        signInWithData("amina@example.com");
        now = now.addSecs(600); // the sign-in is no longer recent
        app::goRouter().go("/about");
        app::AboutState about;
        QSignalSpy deleted(&about, &app::AboutState::accountDeleted);
        QVERIFY(wait(about.deleteUserAccountAsync()));
        // Exactly one interactive sign-in was needed before the deletion could go ahead.
        QCOMPARE(browserSignIns, 1);
        QCOMPARE(deleted.size(), 1);
        QVERIFY(!auth->currentUser());
        QCOMPARE(app::goRouter().location(), QString("/"));
        QVERIFY(!userDataLeft("amina@example.com"));
    }

    void refusedSecondSignInKeepsTheAccount()
    {
        // The previous test left the counter at one.
        browserSignIns = 0;
        browserRefuses = true;
        signInWithData("amina@example.com");
        // Adds another 600 seconds to the clock, which the previous test had already moved
        // forward.
        now = now.addSecs(600);
        app::goRouter().go("/about");
        app::AboutState about;
        QSignalSpy deleted(&about, &app::AboutState::accountDeleted);
        // Records the snack bars shown while it is alive.
        SnackBars snacks;
        // A refused re-authentication makes the deletion resolve to false.
        QVERIFY(!wait(about.deleteUserAccountAsync()));
        QCOMPARE(browserSignIns, 1);
        QCOMPARE(deleted.size(), 0);
        QVERIFY(auth->currentUser());
        QCOMPARE(app::goRouter().location(), QString("/about"));
        QCOMPARE(snacks.shown.size(), 1);
        QVERIFY(snacks.shown[0].second.startsWith("Error: [firebase_auth/web-context-cancelled]"));
        QVERIFY(userDataLeft("amina@example.com"));
        // Restores the provider's default and leaves nobody signed in once the run ends.
        browserRefuses = false;
        wait(auth->signOut());
    }
};

QTEST_MAIN(AboutStateTest)
#include "about_state_test.moc"
