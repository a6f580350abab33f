// The splash's user-data loaders: the session values, the administrator claim, the last-visit check
// and its preference, and the one connectivity reload after a failed load.
#include "bottom_navigation/bloc/tab/user_info_loader.h"
#include "core/locator.h"

#include <plugins/connectivity.h>
#include <plugins/preferences.h>
#include <support/wait_task.h>

#include <QTemporaryDir>
#include <QTest>

using namespace norvind;
using app::session;

namespace {

struct FakeBackend {
    std::optional<app::SessionUser> user = app::SessionUser { "u1", "anna@example.org", "Anna", {} };
    QVariantMap claims;
    bool offline = false;
    QDateTime forumChange = QDateTime::currentDateTime().addDays(-1);
    int favouriteReads = 0;

    void install()
    {
        auto &s = app::userInfoSources();
        s.currentUser = [this] { return user; };
        s.idTokenClaims = [this]() -> QCoro::Task<QVariantMap> {
            if (offline)
                throw std::runtime_error("unavailable");
            co_return claims;
        };
        s.userFavourites = [this]() -> QCoro::Task<app::UserFavourites> {
            if (offline)
                throw std::runtime_error("unavailable");
            ++favouriteReads;
            app::UserFavourites f;
            f.proverbs << app::FavouritesCategory {};
            co_return f;
        };
        s.lastForumChange = [this]() -> QCoro::Task<QDateTime> {
            if (offline)
                throw std::runtime_error("unavailable");
            co_return forumChange;
        };
    }
};

bool load()
{
    return testing::wait(app::getUserInfo());
}

void waitForReload()
{
    QTest::qWait(0);
    QCoreApplication::processEvents();
}

} // namespace

class UserInfoLoaderTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    std::unique_ptr<plugins::PreferenceStore> prefs;
    FakeBackend backend;

    plugins::PreferenceStore &p() { return *prefs; }

private Q_SLOTS:
    void init()
    {
        prefs = std::make_unique<plugins::PreferenceStore>(dir.filePath(QString::number(qrand_()) + ".json"));
        app::locator.reset();
        app::locator.registerSingleton<plugins::PreferenceStore>(prefs.get());
        backend = FakeBackend {};
        backend.install();
    }

    void noUserLoadsNothing()
    {
        session().isAdmin = true;
        app::Globals::instance().setShowBadge(true);
        backend.user.reset();
        QVERIFY(load());
        QVERIFY(!session().signedInUser);
        QVERIFY(!session().isAdmin);
        QVERIFY(!app::Globals::instance().showBadge());
        QCOMPARE(backend.favouriteReads, 0);
    }

    void administratorClaim_data()
    {
        QTest::addColumn<QVariant>("role");
        QTest::addColumn<bool>("admin");
        QTest::newRow("admin") << QVariant("admin") << true;
        QTest::newRow("other case") << QVariant("Admin") << false;
        QTest::newRow("none") << QVariant() << false;
        QTest::newRow("not text") << QVariant(1) << false;
    }
    void administratorClaim()
    {
        QFETCH(QVariant, role);
        QFETCH(bool, admin);
        if (role.isValid())
            backend.claims.insert("role", role);
        QVERIFY(load());
        QCOMPARE(session().isAdmin, admin);
        QCOMPARE(session().signedInUser->uid, QString("u1"));
        QCOMPARE(app::Globals::userFavourites().proverbs.size(), 1);
    }

    void lastVisit_data()
    {
        QTest::addColumn<qint64>("storedOffsetMs"); // stored = forum change + offset; INT64_MIN: none
        QTest::addColumn<bool>("badge");
        QTest::newRow("first run") << std::numeric_limits<qint64>::min() << false;
        QTest::newRow("change at the stored time") << qint64(0) << false;
        QTest::newRow("change 1 ms later") << qint64(-1) << true;
        QTest::newRow("change long before") << qint64(3600000) << false;
    }
    void lastVisit()
    {
        QFETCH(qint64, storedOffsetMs);
        QFETCH(bool, badge);
        backend.forumChange = QDateTime::currentDateTime().addSecs(-3600);
        if (storedOffsetMs != std::numeric_limits<qint64>::min())
            p().setString(
                "lastVisit", backend.forumChange.addMSecs(storedOffsetMs).toString(Qt::ISODateWithMs));
        const QDateTime before = QDateTime::currentDateTime().addMSecs(-1);
        QVERIFY(load());
        QCOMPARE(app::Globals::instance().showBadge(), badge);
        const QDateTime written = QDateTime::fromString(*p().getString("lastVisit"), Qt::ISODateWithMs);
        QVERIFY(written >= before);
    }

    void malformedLastVisitStartsAfresh()
    {
        p().setString("lastVisit", "yesterday");
        QVERIFY(load());
        QVERIFY(!app::Globals::instance().showBadge());
        QVERIFY(QDateTime::fromString(*p().getString("lastVisit"), Qt::ISODateWithMs).isValid());
    }

    void offlineKeepsLastVisitAndReloadsOnConnection()
    {
        const QString stored = backend.forumChange.addSecs(-60).toString(Qt::ISODateWithMs);
        p().setString("lastVisit", stored);
        backend.offline = true;
        QVERIFY(!load());
        QCOMPARE(*p().getString("lastVisit"), stored);
        QVERIFY(app::userInfoRetryPending());
        QVERIFY(app::Globals::userFavourites().proverbs.isEmpty());

        backend.offline = false;
        plugins::Connectivity::instance().simulateChange({ "none" });
        waitForReload();
        QVERIFY(app::userInfoRetryPending());
        QCOMPARE(backend.favouriteReads, 0);

        plugins::Connectivity::instance().simulateChange({ "none", "wifi" });
        QTRY_VERIFY(app::Globals::instance().showBadge());
        QVERIFY(!app::userInfoRetryPending());
        QCOMPARE(backend.favouriteReads, 1);
        QCOMPARE(app::Globals::userFavourites().proverbs.size(), 1);

        // One reload per failed load.
        plugins::Connectivity::instance().simulateChange({ "ethernet" });
        waitForReload();
        QCOMPARE(backend.favouriteReads, 1);
    }

    void newLoadOrSignOutEndsThePendingReload_data()
    {
        QTest::addColumn<QString>("then");
        QTest::newRow("sign-out") << "sign-out";
        QTest::newRow("new load") << "new load";
        QTest::newRow("other user") << "other user";
    }
    void newLoadOrSignOutEndsThePendingReload()
    {
        QFETCH(QString, then);
        backend.offline = true;
        QVERIFY(!load());
        QVERIFY(app::userInfoRetryPending());
        if (then == "sign-out") {
            app::resetSession();
            QVERIFY(!app::userInfoRetryPending());
            QVERIFY(!session().signedInUser);
        } else if (then == "new load") {
            backend.user->uid = "u2";
            QVERIFY(!load()); // still offline: its own reload replaces the first
            QVERIFY(app::userInfoRetryPending());
        } else {
            backend.user->uid = "u2";
        }
        backend.offline = false;
        backend.claims.insert("role", "admin");
        plugins::Connectivity::instance().simulateChange({ "wifi" });
        waitForReload();
        // Only a reload for the user now signed in may run.
        QCOMPARE(backend.favouriteReads, then == "new load" ? 1 : 0);
        QCOMPARE(session().isAdmin, then == "new load");
        QVERIFY(!app::userInfoRetryPending());
    }

    void loadStartsFromAFreshSession()
    {
        session().isAdmin = true;
        session().changedDisplayName = "Old";
        app::Globals::instance().setShowBadge(true);
        backend.offline = true;
        QVERIFY(!load());
        QVERIFY(!session().isAdmin);
        QVERIFY(!session().changedDisplayName);
        QVERIFY(!app::Globals::instance().showBadge());
        QCOMPARE(session().signedInUser->uid, QString("u1"));
        app::resetSession();
    }

private:
    static int qrand_()
    {
        static int n = 0;
        return ++n;
    }
};

QTEST_MAIN(UserInfoLoaderTest)
#include "user_info_loader_test.moc"
