// The profile dialog's reads and report: nothing is read for an address that cannot name a user
// document; an unknown user and a known one; a report thanked only once it is written.
#include "support/interface_texts.h"
#include "support/repository_test_setup.h"
#include "ui/user_profile_loader.h"

#include <firebase/store_hooks.h>

#include <QTest>

#include <atomic>

using namespace norvind;
using app::UserProfileLoader;
using testing::SnackBars;
using testing::wait;

namespace {
// Counts Get and List requests seen by the access rule. The test resets it before each row so it
// can tell whether the loader read anything.
std::atomic<int> reads = 0;
// When true, the rule refuses every request that is not a read, which makes the report write fail.
std::atomic<bool> refuseReports = false;
} // namespace

class UserProfileLoaderTest : public QObject {
    Q_OBJECT
    std::unique_ptr<toolkit::Localization> loc;

private Q_SLOTS:
    void initTestCase()
    {
        loc = testing::englishInterfaceTexts();
        // Reads are always allowed and counted. Any other kind of request passes unless
        // refuseReports is set.
        firebase::setAccessRule(testing::embeddedStore(), [](const firebase::AccessRequest &r) {
            using Kind = firebase::AccessRequest::Kind;
            if (r.kind == Kind::Get || r.kind == Kind::List) {
                ++reads;
                return true;
            }
            return !refuseReports;
        });
        // Seeds the one known user, keyed by address, with the counts the "known" row expects.
        wait(testing::embeddedStore()
                 .admin()
                 .doc("users/amina@example.com")
                 .set({ { "nbPoems", 2 }, { "nbComments", 5 }, { "nbQuestions", 1 } }));
    }
    void cleanupTestCase() { testing::releaseStore(); }

    void addresses_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<bool>("read");
        QTest::addColumn<QString>("error");
        // The first three rows cannot form a single user document id: empty, containing a slash,
        // or a parent reference. They must fail without any read reaching the store.
        QTest::newRow("no address") << "" << false << "Error: User not found";
        QTest::newRow("two segments") << "users/x" << false << "Error: User not found";
        QTest::newRow("parent") << ".." << false << "Error: User not found";
        // An unknown address is read and still fails with the same message, so the read
        // expectation is what tells it apart from the rows above.
        QTest::newRow("unknown") << "nobody@example.com" << true << "Error: User not found";
        QTest::newRow("known") << "amina@example.com" << true << "";
    }
    void addresses()
    {
        QFETCH(QString, email);
        QFETCH(bool, read);
        QFETCH(QString, error);
        // The counter is namespace-level and outlives each row, so it must be cleared before the
        // loader starts.
        reads = 0;
        UserProfileLoader loader;
        loader.setEmail(email);
        // Counters and status are checked only after the loading task has finished.
        wait(loader.loading());
        QCOMPARE(reads.load() > 0, read);
        QCOMPARE(loader.errorText(), error);
        QCOMPARE(loader.status(),
            error.isEmpty() ? UserProfileLoader::Status::Loaded : UserProfileLoader::Status::Failed);
        if (error.isEmpty()) {
            QCOMPARE(loader.nbPoems(), 2);
            QCOMPARE(loader.nbComments(), 5);
            QCOMPARE(loader.nbQuestions(), 1);
        }
    }

    void reportThankedOnlyOnceWritten_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("written") << false << "success"
                                 << "Report sent";
        QTest::newRow("refused") << true << "error"
                                 << "You're not allowed to do this action";
    }
    void reportThankedOnlyOnceWritten()
    {
        QFETCH(bool, refused);
        QFETCH(QString, kind);
        QFETCH(QString, message);
        // Set before the loader is created, so the access rule sees it when the report write
        // arrives.
        refuseReports = refused;
        SnackBars snacks;
        UserProfileLoader loader;
        loader.setEmail("amina@example.com");
        // reporting() resolves true only when the write was accepted. Exactly one snack bar
        // follows, as a success or an error, with the matching English text.
        QCOMPARE(wait(loader.reporting()), !refused);
        QCOMPARE(snacks.shown, (QList<QPair<QString, QString>> { { kind, message } }));
    }
};

QTEST_GUILESS_MAIN(UserProfileLoaderTest)
#include "user_profile_loader_test.moc"
