// The whole sign-in against the local stand-in for Google (the npm package oidc-provider on
// loopback): a scripted browser follows the authorisation address and submits the provider's login
// form, the program exchanges the code, the embedded identity service checks the ID token against the
// provider's keys, the gate switches to the splash and the splash replaces itself with "/tab".
#include "support/shell_qml.h"

#include "bottom_navigation/bloc/tab/user_info_loader.h"
#include "core/env.h"
#include "core/locator.h"

#include <firebase/auth_embedded.h>
#include <plugins/launcher.h>
#include <plugins/preferences.h>
#include <support/wait_task.h>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QProcess>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

using namespace norvind;
using testing::findNamed;

class SignInEndToEndTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QProcess idp;
    QString issuer;
    QNetworkAccessManager browser;
    QString browserFailure;

    // Follows the authorisation address, then posts an e-mail address to the login form; the
    // provider then redirects to the program's loopback listener.
    void browse(const QUrl &url)
    {
        QNetworkReply *r = browser.get(QNetworkRequest(url));
        connect(r, &QNetworkReply::finished, this, [this, r] {
            r->deleteLater();
            const QString html = QString::fromUtf8(r->readAll());
            const auto m = QRegularExpression("action=\"(/interaction/[^\"]+/login)\"").match(html);
            if (!m.hasMatch()) {
                browserFailure = "no login form: " + html.left(300);
                return;
            }
            QNetworkRequest post(QUrl(issuer + m.captured(1)));
            post.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
            QNetworkReply *done = browser.post(post, "email=anna%40example.org");
            connect(done, &QNetworkReply::finished, this, [this, done] {
                done->deleteLater();
                if (!done->readAll().contains("Signed in to"))
                    browserFailure = "the program's page was not reached: " + done->errorString();
            });
        });
    }

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        const QString folder = qEnvironmentVariable("NORVIND_SOURCE_DIR") + "/tools/dev_idp";
        const QString node = QStandardPaths::findExecutable("node");
        if (node.isEmpty() || !QFile::exists(folder + "/node_modules/oidc-provider/package.json"))
            QSKIP("node or the npm package oidc-provider is missing (tools/setup.sh installs them).");
        idp.setWorkingDirectory(folder);
        idp.setProcessChannelMode(QProcess::SeparateChannels);
        idp.start(node, { "server.mjs", "--port", "0" });
        QVERIFY(idp.waitForStarted(10000));
        QVERIFY(
            QTest::qWaitFor([this] { return idp.canReadLine() || idp.state() != QProcess::Running; }, 20000));
        const QString line = QString::fromUtf8(idp.readLine()).trimmed();
        QVERIFY2(line.startsWith("NORVIND_DEV_IDP_READY "), qPrintable(line));
        issuer = line.section(' ', 1);
        qputenv("NORVIND_GOOGLE_AUTH_ORIGIN", issuer.toUtf8());
        qputenv("NORVIND_GOOGLE_TOKEN_ORIGIN", issuer.toUtf8());
    }

    void cleanupTestCase()
    {
        if (idp.state() == QProcess::Running) {
            idp.terminate();
            if (!idp.waitForFinished(5000))
                idp.kill();
        }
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
            QTimer::singleShot(0, this, [this, url] { browse(url); });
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

        QTRY_VERIFY_WITH_TIMEOUT(findNamed(root.get(), "splashScreen") || !browserFailure.isEmpty()
                || (login && !login->loading()),
            30000);
        QVERIFY2(browserFailure.isEmpty(), qPrintable(browserFailure));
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
