// The whole sign-in against the local stand-in for Google (the npm package oidc-provider on
// loopback): a scripted browser follows the authorisation address and submits the provider's login
// form, the program exchanges the code, the embedded identity service checks the ID token against the
// provider's keys, the gate switches to the splash and the splash replaces itself with "/tab".
#include "support/shell_qml.h"

#include "bottom_navigation/bloc/tab/user_info_loader.h"
#include "core/env.h"
#include "core/locator.h"

#include <firebase/embedded/auth_embedded.h>
#include <plugins/launcher.h>
#include <plugins/preferences.h>
#include <support/dev_idp.h>
#include <support/wait_task.h>

#include <QPointer>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

using namespace norvind;
using testing::findNamed;

class SignInEndToEndTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    std::unique_ptr<testing::DevIdp> idp;
    QString issuer;

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        if (const QString why = testing::DevIdp::missing(); !why.isEmpty())
            QSKIP(qPrintable(why));
        idp = std::make_unique<testing::DevIdp>();
        issuer = idp->issuer();
        qputenv("NORVIND_GOOGLE_AUTH_ORIGIN", issuer.toUtf8());
        qputenv("NORVIND_GOOGLE_TOKEN_ORIGIN", issuer.toUtf8());
    }

    void cleanupTestCase()
    {
        idp.reset();
        plugins::UrlLauncher::setOpener({});
    }

    void signsInAndReachesTheTabShell()
    {
        // The program's configuration: the env asset, the preferences, the identity service that
        // trusts the provider's keys.
        QFile env(dir.filePath(".env"));
        QVERIFY(env.open(QIODevice::WriteOnly));
        env.write("GOOGLE_DESKTOP_CLIENT_ID=norvind-desktop-dev\n");
        env.close();
        app::Env::resetForTests();
        app::Env::load(env.fileName());
        plugins::PreferenceStore prefs(dir.filePath("prefs.json"));
        app::locator.reset();
        app::locator.registerSingleton<plugins::PreferenceStore>(&prefs);

        firebase::EmbeddedAuthConfig config;
        config.dataFolder = dir.filePath("identity");
        config.projectId = "norvind-test";
        config.google.jwksUrl = QUrl(issuer + "/jwks");
        config.google.issuers = { issuer };
        config.google.audience = "norvind-desktop-dev";
        testing::wait(firebase::EmbeddedAuth::install(config));
        QVERIFY(!firebase::FirebaseAuth::instance()->currentUser());

        app::installUserInfoSources();
        // The document store's readers are not part of this test.
        app::userInfoSources().userFavourites = []() -> QCoro::Task<app::UserFavourites> { co_return {}; };
        app::userInfoSources().lastForumChange
            = []() -> QCoro::Task<QDateTime> { co_return QDateTime::currentDateTime(); };
        app::SplashController::setDelay([]() -> QCoro::Task<> { co_return; });

        plugins::UrlLauncher::setOpener([this](const QUrl &url) {
            QTimer::singleShot(
                0, this, [this, url] { idp->browse(url, QStringLiteral("anna@example.org")); });
            return true;
        });

        QQmlEngine engine;
        testing::registerShellQml(&engine);
        app::goRouter().go("/");
        QQuickWindow window;
        auto root = testing::showPage(engine, window,
            QStringLiteral("qrc:/qt-project.org/imports/Norvind/Base/Main.qml"), {}, QSize(900, 700));
        QVERIFY(root);

        QObject *loginPage = nullptr;
        QTRY_VERIFY((loginPage = findNamed(root.get(), "loginPage")));
        // The login page goes when the gate switches to the splash.
        QPointer<app::LoginController> login
            = loginPage->property("controller").value<app::LoginController *>();
        login->setTerms(true);
        login->signIn();

        QTRY_VERIFY_WITH_TIMEOUT(findNamed(root.get(), "splashScreen") || !idp->failure().isEmpty()
                || (login && !login->loading()),
            30000);
        QVERIFY2(idp->failure().isEmpty(), qPrintable(idp->failure()));
        QVERIFY2(!login || login->loading() || findNamed(root.get(), "splashScreen"),
            qPrintable(app::Globals::instance().scaffoldMessengerKey()->message()));

        const auto user = firebase::FirebaseAuth::instance()->currentUser();
        QVERIFY(user);
        QCOMPARE(user->email, QString("anna@example.org"));

        QTRY_COMPARE_WITH_TIMEOUT(app::goRouter().location(), QString("/tab"), 10000);
        QTRY_VERIFY(findNamed(root.get(), "tabScreen"));
        QCOMPARE(app::session().signedInUser->email, QString("anna@example.org"));
        QVERIFY(!app::Globals::instance().scaffoldMessengerKey()->visible());
    }
};

QTEST_MAIN(SignInEndToEndTest)
#include "sign_in_end_to_end_test.moc"
