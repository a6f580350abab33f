// The auth gate and the login page, offscreen: the gate's choice and its re-check on a new Auth, the
// terms rule, the loading look, a failed sign-in that keeps the tick, a successful one that shows the
// splash, and the sign-in's own errors.
#include "support/shell_qml.h"

#include "core/env.h"
#include "utils/globals.h"

#include <plugins/launcher.h>
#include <support/wait_task.h>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>
#include <qcoro/qcorosignal.h>

using namespace norvind;
using testing::findNamed;

class Release : public QObject {
    Q_OBJECT
public:
    void fire() { Q_EMIT fired(); }
Q_SIGNALS:
    void fired();
};

class AuthGateTest : public QObject {
    Q_OBJECT
    QQmlEngine engine;
    QString uid;
    int checks = 0;
    Release signInDone;
    QString signInError;
    QQuickWindow window;
    std::unique_ptr<QObject> page;
    QTemporaryDir dir;

    app::AuthGate *gate() { return page->findChild<app::AuthGate *>(); }
    QQuickItem *content() { return qobject_cast<QQuickItem *>(findNamed(page.get(), "gateContent")); }
    QString shown()
    {
        auto *item = content() ? content()->property("item").value<QQuickItem *>() : nullptr;
        return item ? item->objectName() : QString();
    }
    app::LoginController *login()
    {
        auto *item = content()->property("item").value<QQuickItem *>();
        return item ? item->property("controller").value<app::LoginController *>() : nullptr;
    }
    auto *host() { return app::Globals::instance().scaffoldMessengerKey(); }

    void loadEnv(const QByteArray &content)
    {
        const QString path = dir.filePath(".env");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        app::Env::resetForTests();
        app::Env::load(path);
    }

private Q_SLOTS:
    void initTestCase()
    {
        testing::registerShellQml(&engine);
        app::setIdentityOverride(app::IdentityOverride { [this] {
                                                            ++checks;
                                                            return uid;
                                                        },
            [this](QString) -> QCoro::Task<QString> {
                co_await qCoro(&signInDone, &Release::fired);
                if (!signInError.isEmpty())
                    throw std::runtime_error(signInError.toStdString());
                co_return QStringLiteral("u1");
            },
            []() -> QCoro::Task<> { co_return; } });
        // The splash waits: nothing here navigates.
        app::SplashController::setLoader([]() -> QCoro::Task<bool> { co_return true; });
        app::SplashController::setDelay(
            [this]() -> QCoro::Task<> { co_await qCoro(&signInDone, &Release::fired); });
        host()->setMounted(true);
    }

    void init()
    {
        uid.clear();
        signInError.clear();
        checks = 0;
        host()->hideCurrent();
        plugins::UrlLauncher::setOpener([](const QUrl &) { return true; });
        loadEnv("GOOGLE_DESKTOP_CLIENT_ID=norvind-desktop-dev\n");
    }
    void cleanup()
    {
        page.reset();
        plugins::UrlLauncher::setOpener({});
    }

    void gateShows_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("view");
        QTest::newRow("nobody signed in") << ""
                                          << "loginPage";
        QTest::newRow("returning user") << "u1"
                                        << "splashScreen";
    }
    void gateShows()
    {
        QFETCH(QString, user);
        QFETCH(QString, view);
        uid = user;
        makePage();
        QTRY_COMPARE(shown(), view);
    }

    void termsRule()
    {
        makePage();
        QTRY_COMPARE(shown(), QString("loginPage"));
        login()->signIn();
        QVERIFY(host()->visible());
        QCOMPARE(host()->message(), QString("You need to accept the terms and conditions"));
        QCOMPARE(host()->kind(), toolkit::SnackBarHost::Kind::Info);
        QVERIFY(!login()->loading());
        QCOMPARE(shown(), QString("loginPage"));
    }

    void failedSignInKeepsTheTick()
    {
        makePage();
        QTRY_COMPARE(shown(), QString("loginPage"));
        auto *termsBox = findNamed(page.get(), "termsBox");
        QVERIFY(termsBox);
        termsBox->setProperty("checked", true);
        QMetaObject::invokeMethod(termsBox, "toggled");
        QVERIFY(login()->terms());
        // The Google step fails at once: the browser cannot be opened.
        plugins::UrlLauncher::setOpener([](const QUrl &) { return false; });
        login()->signIn();
        QTRY_VERIFY(!login()->loading());
        QCOMPARE(host()->message(), QString("Sign-in failed: Could not open browser for Google sign-in."));
        QVERIFY(login()->terms());
        QVERIFY(termsBox->property("checked").toBool());
        // The tick shows its mark.
        auto *indicator = termsBox->property("indicator").value<QQuickItem *>();
        QVERIFY(indicator && !indicator->childItems().isEmpty());
        QCOMPARE(indicator->childItems().first()->property("text").toString(), QStringLiteral("\u2713"));
        QVERIFY(findNamed(page.get(), "signInButton")->property("visible").toBool());
        QCOMPARE(shown(), QString("loginPage"));
    }

    void missingClientId()
    {
        loadEnv("SUPABASE_URL=file:x\n");
        QString error;
        try {
            app::Auth auth;
            testing::wait(auth.googleSignIn());
        } catch (const std::exception &ex) {
            error = QString::fromUtf8(ex.what());
        }
        QCOMPARE(error,
            QString("GOOGLE_DESKTOP_CLIENT_ID is not set in .env — cannot sign in with Google on this "
                    "platform."));
    }

    void loadingThenSplash()
    {
        makePage();
        QTRY_COMPARE(shown(), QString("loginPage"));
        login()->setTerms(true);
        // A browser whose redirect carries Google's refusal.
        QNetworkAccessManager nam;
        plugins::UrlLauncher::setOpener([&nam](const QUrl &url) {
            const QUrlQuery q(url);
            nam.get(QNetworkRequest(QUrl(q.queryItemValue("redirect_uri", QUrl::FullyDecoded)
                + "/?error=access_denied&state=" + q.queryItemValue("state"))));
            return true;
        });
        login()->signIn();
        QVERIFY(login()->loading());
        QVERIFY(findNamed(page.get(), "loadingDots")->property("visible").toBool());
        QVERIFY(!findNamed(page.get(), "signInButton")->property("visible").toBool());
        QVERIFY(!findNamed(page.get(), "termsRow")->property("visible").toBool());
        QTRY_VERIFY(!login()->loading());
        QCOMPARE(host()->message(), QString("Sign-in failed: Google returned error: access_denied"));
        // The gate's callback switches to the splash.
        gate()->signedIn();
        QTRY_COMPARE(shown(), QString("splashScreen"));
    }

    void newAuthRechecksAndKeepsTheLoginPage()
    {
        makePage();
        QTRY_COMPARE(shown(), QString("loginPage"));
        login()->setTerms(true);
        auto *before = login();
        const int checksBefore = checks;
        app::AuthProvider::instance().rebuild();
        QTRY_COMPARE(checks, checksBefore + 1);
        QCOMPARE(login(), before);
        QVERIFY(login()->terms());
        // A sign-in made elsewhere is found by the next check.
        uid = "u1";
        app::AuthProvider::instance().rebuild();
        QTRY_COMPARE(shown(), QString("splashScreen"));
    }

    void signOutStartsAFreshSession()
    {
        app::session().signedInUser = app::SessionUser { "u1", "anna@example.org", "Anna", {} };
        app::session().isAdmin = true;
        app::session().changedDisplayName = "Anna K.";
        app::UserFavourites favourites;
        favourites.poems << app::FavouritesCategory {};
        app::Globals::setUserFavourites(favourites);
        app::Globals::instance().setShowBadge(true);
        bool done = false;
        [](bool &d) -> QCoro::Task<> {
            app::Auth auth;
            co_await auth.signOut();
            d = true;
        }(done);
        QTRY_VERIFY(done);
        QVERIFY(!app::session().signedInUser);
        QVERIFY(!app::session().isAdmin);
        QVERIFY(!app::session().changedDisplayName);
        QVERIFY(app::Globals::userFavourites().poems.isEmpty());
        QVERIFY(!app::Globals::instance().showBadge());
    }

private:
    void makePage()
    {
        page = testing::showPage(engine, window,
            QStringLiteral("qrc:/qt-project.org/imports/Norvind/Authentication/RootPage.qml"));
        QVERIFY(page);
    }
};

QTEST_MAIN(AuthGateTest)
#include "auth_gate_test.moc"
