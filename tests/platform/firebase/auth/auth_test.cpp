// The identity service: ID-token verification against published keys, the embedded service's users
// kept between runs, re-authentication, deletion and the claims tool.
#include "support/wait_task.h"
#include "test_identity_provider.h"

#include <firebase/embedded/auth_embedded.h>

#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace norvind::firebase;
using norvind::testing::errorCode;
using norvind::testing::TestIdentityProvider;
using norvind::testing::wait;

class AuthTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestIdentityProvider> idp_;

    std::unique_ptr<EmbeddedAuth> openAuth(const QString &folder)
    {
        EmbeddedAuthConfig config;
        config.dataFolder = folder;
        config.projectId = QStringLiteral("norvind-test");
        config.google = idp_->verifierConfig();
        return wait(EmbeddedAuth::open(config));
    }

    static int runTool(const QStringList &args)
    {
        QProcess tool;
        tool.start(QStringLiteral(SET_CLAIMS_PATH), args);
        if (!tool.waitForFinished(20000))
            return -1;
        return tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
    }

private Q_SLOTS:
    void initTestCase() { idp_ = std::make_unique<TestIdentityProvider>(); }

    void verify_data()
    {
        QTest::addColumn<QJsonObject>("claims");
        QTest::addColumn<QJsonObject>("header");
        QTest::addColumn<bool>("forged");
        QTest::addColumn<int>("reason"); // -1: accepted

        const qint64 now = QDateTime::currentSecsSinceEpoch();
        const auto reason = [](IdTokenError::Reason r) { return int(r); };
        QTest::newRow("valid") << QJsonObject() << QJsonObject() << false << -1;
        QTest::newRow("issuer without scheme")
            << QJsonObject { { "iss", "accounts.google.com" } } << QJsonObject() << false << -1;
        QTest::newRow("audience in a list")
            << QJsonObject { { "aud", QJsonArray { "other", "norvind-test-client" } } } << QJsonObject()
            << false << -1;
        QTest::newRow("forged signature")
            << QJsonObject() << QJsonObject() << true << reason(IdTokenError::Reason::Signature);
        QTest::newRow("expired") << QJsonObject { { "iat", now - 7200 }, { "exp", now - 3600 } }
                                 << QJsonObject() << false << reason(IdTokenError::Reason::Expired);
        QTest::newRow("no expiry") << QJsonObject { { "exp", QJsonValue() } } << QJsonObject() << false
                                   << reason(IdTokenError::Reason::Expired);
        QTest::newRow("wrong audience") << QJsonObject { { "aud", "another-client" } } << QJsonObject()
                                        << false << reason(IdTokenError::Reason::Audience);
        QTest::newRow("wrong issuer") << QJsonObject { { "iss", "https://issuer.example" } } << QJsonObject()
                                      << false << reason(IdTokenError::Reason::Issuer);
        QTest::newRow("unknown key id") << QJsonObject() << QJsonObject { { "kid", "unpublished" } } << false
                                        << reason(IdTokenError::Reason::UnknownKey);
        QTest::newRow("no key id") << QJsonObject() << QJsonObject { { "kid", QJsonValue() } } << false
                                   << reason(IdTokenError::Reason::UnknownKey);
        QTest::newRow("algorithm none") << QJsonObject() << QJsonObject { { "alg", "none" } } << false
                                        << reason(IdTokenError::Reason::Algorithm);
        QTest::newRow("issued in the future")
            << QJsonObject { { "iat", now + 3600 }, { "exp", now + 7200 } } << QJsonObject() << false
            << reason(IdTokenError::Reason::NotYetValid);
        QTest::newRow("no subject") << QJsonObject { { "sub", QJsonValue() } } << QJsonObject() << false
                                    << reason(IdTokenError::Reason::Subject);
    }

    void verify()
    {
        QFETCH(QJsonObject, claims);
        QFETCH(QJsonObject, header);
        QFETCH(bool, forged);
        QFETCH(int, reason);
        IdTokenVerifier verifier(idp_->verifierConfig());
        const QString token = idp_->token(claims, header, forged);
        try {
            const VerifiedIdToken v = wait(verifier.verify(token));
            QCOMPARE(reason, -1);
            QCOMPARE(v.subject, QStringLiteral("1001"));
            QCOMPARE(v.email, QStringLiteral("user@example.com"));
            QVERIFY(v.emailVerified);
        } catch (const IdTokenError &e) {
            QCOMPARE(int(e.reason()), reason);
            QVERIFY(!QString::fromUtf8(e.what()).contains(token));
        }
    }

    void tamperedPayloadIsRefused()
    {
        IdTokenVerifier verifier(idp_->verifierConfig());
        QStringList parts = idp_->token({}).split(QLatin1Char('.'));
        const QString other = idp_->token({ { "sub", "2002" } });
        parts[1] = other.split(QLatin1Char('.'))[1];
        try {
            wait(verifier.verify(parts.join(QLatin1Char('.'))));
            QFAIL("a token with a swapped payload was accepted");
        } catch (const IdTokenError &e) {
            QCOMPARE(e.reason(), IdTokenError::Reason::Signature);
        }
    }

    void keysAreCachedAndRefetchedSparingly()
    {
        IdTokenVerifier verifier(idp_->verifierConfig());
        QDateTime now = QDateTime::currentDateTimeUtc();
        verifier.setClock([&now] { return now; });
        const int before = idp_->keyRequests();
        wait(verifier.verify(idp_->token({})));
        wait(verifier.verify(idp_->token({ { "sub", "3003" } })));
        QCOMPARE(idp_->keyRequests(), before + 1);
        // An unknown key right after a fetch does not fetch again; a minute later it does.
        const QString unknown = idp_->token({}, { { "kid", "rotated" } });
        QVERIFY_THROWS_EXCEPTION(IdTokenError, wait(verifier.verify(unknown)));
        QCOMPARE(idp_->keyRequests(), before + 1);
        now = now.addSecs(120);
        QVERIFY_THROWS_EXCEPTION(IdTokenError, wait(verifier.verify(unknown)));
        QCOMPARE(idp_->keyRequests(), before + 2);
    }

    void unreachableKeysFailAsNetworkError()
    {
        QTemporaryDir dir;
        EmbeddedAuthConfig config;
        config.dataFolder = dir.path();
        config.google = idp_->verifierConfig();
        config.google.jwksUrl = QUrl(QStringLiteral("http://127.0.0.1:1/certs"));
        auto auth = wait(EmbeddedAuth::open(config));
        QCOMPARE(errorCode<FirebaseAuthException>([&] {
            wait(auth->signInWithCredential(GoogleAuthProvider::credential(idp_->token({}))));
        }),
            QStringLiteral("network-request-failed"));
        QVERIFY(!auth->currentUser());
    }

    void signInMakesTheUserOnceAndKeepsItBetweenRuns()
    {
        QTemporaryDir dir;
        QString uid;
        int signIns = 0;
        {
            auto auth = openAuth(dir.path());
            QVERIFY(!auth->currentUser());
            QString hookEmail;
            addSignInHook([&](CallerIdentity caller) -> QCoro::Task<> {
                hookEmail = caller.email;
                ++signIns;
                co_return;
            });
            const QString token = idp_->tokenFor(
                QStringLiteral("555"), QStringLiteral("amina@example.com"), QStringLiteral("Amina"));
            const UserCredential first
                = wait(auth->signInWithCredential(GoogleAuthProvider::credential(token)));
            QVERIFY(first.user);
            QVERIFY(first.additionalUserInfo.isNewUser);
            uid = first.user->uid;
            QCOMPARE(uid.size(), 28);
            QCOMPARE(first.user->displayName, QStringLiteral("Amina"));
            QCOMPARE(first.user->providerData.size(), 1);
            QCOMPARE(first.user->providerData.first().providerId, QStringLiteral("google.com"));
            QCOMPARE(first.user->providerData.first().uid, QStringLiteral("555"));

            const UserCredential again
                = wait(auth->signInWithCredential(GoogleAuthProvider::credential(token)));
            QCOMPARE(again.user->uid, uid);
            QVERIFY(!again.additionalUserInfo.isNewUser);
            QCOMPARE(signIns, 2);
            QCOMPARE(hookEmail, QStringLiteral("amina@example.com"));
            clearSignInHooks();
            wait(auth->updateDisplayName(QStringLiteral("Amina K.")));
        }
        {
            auto auth = openAuth(dir.path());
            QVERIFY(auth->currentUser());
            QCOMPARE(auth->currentUser()->uid, uid);
            QCOMPARE(auth->currentUser()->displayName, QStringLiteral("Amina K."));
            const IdTokenResult token = wait(auth->getIdTokenResult());
            QCOMPARE(token.claims.value("user_id").toString(), uid);
            QCOMPARE(token.signInProvider, QStringLiteral("google.com"));
            QVERIFY(!token.claims.contains("role"));
            wait(auth->signOut());
            QVERIFY(!auth->currentUser());
            QCOMPARE(errorCode<FirebaseAuthException>([&] { wait(auth->getIdTokenResult()); }),
                QStringLiteral("no-current-user"));
        }
        QVERIFY(!openAuth(dir.path())->currentUser());
    }

    void refusedCredentialsSignNobodyIn_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<bool>("forged");
        QTest::addColumn<QString>("code");
        QTest::newRow("forged Google token") << "google.com" << true << "invalid-credential";
        QTest::newRow("other provider") << "apple.com" << false << "operation-not-allowed";
    }

    void refusedCredentialsSignNobodyIn()
    {
        QFETCH(QString, provider);
        QFETCH(bool, forged);
        QFETCH(QString, code);
        QTemporaryDir dir;
        auto auth = openAuth(dir.path());
        const AuthCredential credential { provider, idp_->token({}, {}, forged), {} };
        QCOMPARE(
            errorCode<FirebaseAuthException>([&] { wait(auth->signInWithCredential(credential)); }), code);
        QVERIFY(!auth->currentUser());
    }

    void claimsComeFromTheTool()
    {
        QTemporaryDir dir;
        auto auth = openAuth(dir.path());
        wait(auth->signInWithCredential(GoogleAuthProvider::credential(
            idp_->tokenFor(QStringLiteral("77"), QStringLiteral("mod@example.com")))));
        QVERIFY(!wait(auth->getIdTokenResult()).claims.contains("role"));

        QCOMPARE(
            runTool({ "--data-folder", dir.path(), "--email", "mod@example.com", "--claim", "role=admin" }),
            0);
        QCOMPARE(runTool({ "--data-folder", dir.path(), "--email", "nobody@example.com", "--claim",
                     "role=admin" }),
            1);
        QCOMPARE(
            runTool({ "--data-folder", dir.path(), "--email", "mod@example.com", "--claim", "sub=someone" }),
            1);
        QCOMPARE(runTool({ "--data-folder", dir.path(), "--claim", "role=admin" }), 2);

        // The cached token keeps its claims until it is refreshed, as the hosted service does.
        QVERIFY(!wait(auth->getIdTokenResult()).claims.contains("role"));
        QVERIFY(!auth->currentCaller()->isAdmin());
        QCOMPARE(wait(auth->getIdTokenResult(true)).claims.value("role").toString(), QStringLiteral("admin"));
        QVERIFY(auth->currentCaller()->isAdmin());
        QCOMPARE(auth->currentCaller()->email, QStringLiteral("mod@example.com"));
        auth.reset();
        QCOMPARE(wait(openAuth(dir.path())->getIdTokenResult()).claims.value("role").toString(),
            QStringLiteral("admin"));

        QCOMPARE(
            runTool({ "--data-folder", dir.path(), "--email", "mod@example.com", "--unset", "role" }), 0);
        QVERIFY(!wait(openAuth(dir.path())->getIdTokenResult()).claims.contains("role"));
    }

    void displayNamesFollowTheUserDocumentsRule_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected"); // "none": accepted
        QTest::newRow("three characters") << QStringLiteral("Ana") << "none";
        QTest::newRow("two characters") << QStringLiteral("Al") << "invalid-argument";
        QTest::newRow("thirty-one characters") << QString(31, u'n') << "invalid-argument";
        QTest::newRow("a NUL") << (QStringLiteral("Ana") + QChar(u'\0') + QStringLiteral("Admin"))
                               << "invalid-argument";
        QTest::newRow("a right-to-left override") << QStringLiteral("\u202Enimda") << "invalid-argument";
        QTest::newRow("a lone surrogate") << (QStringLiteral("Ana") + QChar(0xD800)) << "invalid-argument";
    }

    void displayNamesFollowTheUserDocumentsRule()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        auto auth = openAuth(dir.path());
        wait(auth->signInWithCredential(GoogleAuthProvider::credential(idp_->tokenFor(
            QStringLiteral("77"), QStringLiteral("ana@example.com"), QStringLiteral("Ana Before")))));
        QCOMPARE(errorCode<FirebaseAuthException>([&] { wait(auth->updateDisplayName(name)); }), expected);
        QCOMPARE(openAuth(dir.path())->currentUser()->displayName,
            expected == "none" ? name : QStringLiteral("Ana Before"));
    }

    void deletionNeedsARecentSignIn()
    {
        QTemporaryDir dir;
        auto auth = openAuth(dir.path());
        QDateTime now = QDateTime::currentDateTimeUtc();
        auth->setClock([&now] { return now; });
        wait(auth->signInWithCredential(GoogleAuthProvider::credential(
            idp_->tokenFor(QStringLiteral("9"), QStringLiteral("old@example.com")))));

        now = now.addSecs(600);
        QCOMPARE(errorCode<FirebaseAuthException>([&] { wait(auth->deleteUser()); }),
            QStringLiteral("requires-recent-login"));
        QCOMPARE(errorCode<FirebaseAuthException>([&] {
            wait(auth->reauthenticateWithCredential(GoogleAuthProvider::credential(
                idp_->tokenFor(QStringLiteral("10"), QStringLiteral("else@example.com")))));
        }),
            QStringLiteral("user-mismatch"));
        QCOMPARE(errorCode<FirebaseAuthException>(
                     [&] { wait(auth->reauthenticateWithProvider(AppleAuthProvider::providerId())); }),
            QStringLiteral("operation-not-allowed"));

        int browserSignIns = 0;
        auth->setInteractiveSignIn(GoogleAuthProvider::providerId(), [&]() -> QCoro::Task<AuthCredential> {
            ++browserSignIns;
            co_return GoogleAuthProvider::credential(
                idp_->tokenFor(QStringLiteral("9"), QStringLiteral("old@example.com")));
        });
        wait(auth->reauthenticateWithProvider(GoogleAuthProvider::providerId()));
        QCOMPARE(browserSignIns, 1);
        wait(auth->deleteUser());
        QVERIFY(!auth->currentUser());
        auth.reset();
        QVERIFY(!openAuth(dir.path())->currentUser());
    }
};

QTEST_GUILESS_MAIN(AuthTest)
#include "auth_test.moc"
