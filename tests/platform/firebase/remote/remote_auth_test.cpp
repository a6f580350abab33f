// The remote identity service against an HTTP stub: the Google token is exchanged for the server's,
// whose claims the program reads; the session is kept for the next run in an owner-only file (and
// only for the same server); a token about to expire is renewed before it is sent; a refused
// renewal signs the user out; the server's errors come back as the identity service's codes.
#include "firebase/jwt.h"
#include "firebase/remote/remote_auth.h"
#include "support/http_stub.h"
#include "support/wait_task.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace norvind::firebase;
using norvind::testing::HttpStub;
using norvind::testing::wait;

namespace {

// Builds a three-part token: a JSON header, a compact JSON payload carrying the given uid as sub
// and the given role, and a fixed last segment. getIdTokenResult reads the claims back from the
// payload, so the role set here is the role the tests later check, for example "admin" making
// isAdmin() true.
QString serverToken(const QString &uid, const QString &role)
{
    const QJsonObject payload { { QStringLiteral("sub"), uid }, { QStringLiteral("role"), role },
        { QStringLiteral("auth_time"), 1700000000 }, { QStringLiteral("iat"), 1700000000 } };
    return QString::fromLatin1(jwt::base64UrlEncode(R"({"alg":"RS256"})") + '.'
        + jwt::base64UrlEncode(QJsonDocument(payload).toJson(QJsonDocument::Compact)) + ".c2ln");
}

QByteArray tokens(const QString &idToken, const QString &refreshToken, int expiresIn)
{
    const QJsonObject user { { QStringLiteral("uid"), QStringLiteral("u1") },
        { QStringLiteral("email"), QStringLiteral("alice@example.com") },
        { QStringLiteral("displayName"), QStringLiteral("Alice") },
        { QStringLiteral("providerData"),
            QJsonArray { QJsonObject { { QStringLiteral("providerId"), QStringLiteral("google.com") } } } } };
    return QJsonDocument(
        QJsonObject { { QStringLiteral("idToken"), idToken },
            { QStringLiteral("refreshToken"), refreshToken }, { QStringLiteral("expiresIn"), expiresIn },
            { QStringLiteral("isNewUser"), true }, { QStringLiteral("user"), user } })
        .toJson();
}

QJsonObject bodyOf(const HttpStub::Request &request)
{
    // A body that is not a JSON object yields an empty object, so value() then gives an empty
    // string and the comparison fails rather than crashing.
    return QJsonDocument::fromJson(request.body).object();
}

QString authCode(const std::function<void()> &call)
{
    // Runs call and returns the code of the FirebaseAuthException it throws, through the shared
    // test helper.
    return norvind::testing::errorCode<FirebaseAuthException>(call);
}

// A user signed in at a stub that answered with these tokens.
struct SignedIn {
    explicit SignedIn(const QByteArray &answer)
    {
        // The reply is queued before the sign-in so that the signIn request receives it. The body
        // runs only after every member below is built.
        stub.reply(200, answer);
        wait(auth.signInWithCredential(GoogleAuthProvider::credential(QStringLiteral("g"))));
    }
    // Members are built in declaration order: the stub must exist before connection reads its
    // origin, and folder and connection before auth. They are destroyed in reverse, so auth goes
    // first.
    QTemporaryDir folder;
    HttpStub stub;
    std::shared_ptr<RemoteConnection> connection
        = std::make_shared<RemoteConnection>(QList<QUrl> { stub.origin() });
    RemoteAuth auth { connection, folder.path() };
};

} // namespace

class RemoteAuthTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void signInExchangesTheGoogleToken()
    {
        QTemporaryDir folder;
        HttpStub stub;
        stub.reply(200,
            tokens(serverToken(QStringLiteral("u1"), QStringLiteral("admin")), QStringLiteral("r1"), 3600));
        auto connection = std::make_shared<RemoteConnection>(QList<QUrl> { stub.origin() });
        {
            // Scoped so that this RemoteAuth is gone before the checks below. The later instances
            // can then only learn of the user from the session file.
            RemoteAuth auth(connection, folder.path());
            const UserCredential credential = wait(
                auth.signInWithCredential(GoogleAuthProvider::credential(QStringLiteral("google-token"))));
            QCOMPARE(credential.user->email, QStringLiteral("alice@example.com"));
            QVERIFY(credential.additionalUserInfo.isNewUser);
            QCOMPARE(stub.requests().last().url.path(), QStringLiteral("/v1/auth/signIn"));
            QCOMPARE(bodyOf(stub.requests().last()).value(QStringLiteral("idToken")).toString(),
                QStringLiteral("google-token"));
            // No one is signed in yet, so the sign-in request carries no bearer token. The Google
            // token travels in the body instead.
            QVERIFY(stub.requests().last().header("Authorization").isEmpty());
            QCOMPARE(wait(auth.getIdTokenResult()).claims.value(QStringLiteral("role")).toString(),
                QStringLiteral("admin"));
            QVERIFY(auth.currentCaller()->isAdmin());
        }
        // Kept for the next run, readable by its owner only.
        const QString file = folder.filePath(QString::fromLatin1(RemoteAuth::kSessionFile));
        // Masks the group and other read and write bits. An empty result means only the owner can
        // read or write the file.
        QCOMPARE(QFile::permissions(file)
                & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
            QFile::Permissions());
        // A new RemoteAuth over the same connection and folder restores u1 from the file without
        // any request.
        QCOMPARE(RemoteAuth(connection, folder.path()).currentUser()->uid, QStringLiteral("u1"));
        // Another server's session is not this server's user.
        auto other
            = std::make_shared<RemoteConnection>(QList<QUrl> { QUrl(QStringLiteral("http://127.0.0.1:9")) });
        // The same folder read through a connection with a different address list finds no user,
        // because the saved session belongs to the stub's server.
        QVERIFY(!RemoteAuth(other, folder.path()).currentUser());
    }

    void tokenIsRenewedBeforeItIsSent()
    {
        // Signed in with expiresIn 30, so the next bearerToken call renews before returning a
        // token.
        SignedIn at(tokens(QStringLiteral("old"), QStringLiteral("r1"), 30));
        HttpStub &stub = at.stub;
        const auto &connection = at.connection;
        int renewed = 0;
        // Counts tokenRenewed emissions. Using connection as the context object disconnects the
        // lambda once the connection is destroyed.
        QObject::connect(
            connection.get(), &RemoteConnection::tokenRenewed, connection.get(), [&] { ++renewed; });

        stub.reply(200, tokens(QStringLiteral("new"), QStringLiteral("r2"), 3600));
        // bearerToken sends the refresh with the stored refresh token r1 and returns the renewed
        // token, not the old one.
        QCOMPARE(wait(connection->bearerToken()), QStringLiteral("new"));
        QCOMPARE(stub.requests().last().url.path(), QStringLiteral("/v1/auth/refresh"));
        QCOMPARE(bodyOf(stub.requests().last()).value(QStringLiteral("refreshToken")).toString(),
            QStringLiteral("r1"));
        QCOMPARE(renewed, 1);
        // Fresh now: no second renewal.
        const qsizetype before = stub.requests().size();
        QCOMPARE(wait(connection->bearerToken()), QStringLiteral("new"));
        // Equal request counts prove that the second call was served from the renewed token with
        // no further refresh.
        QCOMPARE(stub.requests().size(), before);
    }

    void refusedRenewalSignsOut()
    {
        SignedIn at(tokens(QStringLiteral("old"), QStringLiteral("r1"), 3600));
        RemoteAuth &auth = at.auth;
        at.stub.reply(401, R"({"error":{"code":"unauthenticated","message":"revoked"}})");
        // The token is fresh (3600), so true forces the renewal. The server's 401
        // "unauthenticated" on the refresh comes back as the identity service's
        // "user-token-expired".
        QCOMPARE(authCode([&] { wait(auth.getIdTokenResult(true)); }), QStringLiteral("user-token-expired"));
        QVERIFY(!auth.currentUser());
        // Signing out also deletes the saved session, so the next run starts signed out.
        QVERIFY(!QFile::exists(at.folder.filePath(QString::fromLatin1(RemoteAuth::kSessionFile))));
    }

    // A request whose ID token the server refuses (a sign-out or deletion elsewhere, new claims)
    // renews the token; when the server ended the session, the user is signed out here and the
    // program is told.
    void aRefusedTokenIsRenewedOrEndsTheSession_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("renewal");
        QTest::addColumn<bool>("signedIn");
        QTest::newRow("ended elsewhere")
            << 400 << QByteArray(R"({"error":{"code":"user-token-expired","message":"gone"}})") << false;
        QTest::newRow("new claims") << 200 << tokens(QStringLiteral("fresh"), QStringLiteral("r2"), 3600)
                                    << true;
    }
    void aRefusedTokenIsRenewedOrEndsTheSession()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, renewal);
        QFETCH(bool, signedIn);
        SignedIn at(tokens(QStringLiteral("old"), QStringLiteral("r1"), 3600));
        int ended = 0;
        at.auth.setSessionEndedHandler([&] { ++ended; });
        // The refresh gets the row's answer, any request still bearing "old" is refused with 401,
        // and everything else succeeds with an empty object.
        at.stub.setHandler([&](const HttpStub::Request &request) -> std::optional<HttpStub::Reply> {
            if (request.url.path() == QLatin1String("/v1/auth/refresh"))
                return HttpStub::Reply { status, renewal };
            if (request.header("Authorization") == "Bearer old")
                return HttpStub::Reply { 401, R"({"error":{"code":"unauthenticated","message":"revoked"}})" };
            return HttpStub::Reply { 200, "{}" };
        });
        // The documents request fails with the server's code in both rows. The renewal it starts
        // does not turn this failure into a success.
        QCOMPARE(norvind::testing::errorCode<FirebaseException>(
                     [&] { wait(at.connection->post(QStringLiteral("/v1/documents/get"), {})); }),
            QStringLiteral("unauthenticated"));
        // Asked while the renewal runs, the token is the renewal's outcome, never the refused one.
        QCOMPARE(wait(at.connection->bearerToken()), signedIn ? QStringLiteral("fresh") : QString());
        // The last request is still the refresh. The refused documents request was not sent again,
        // and bearerToken started no renewal of its own.
        QCOMPARE(at.stub.requests().last().url.path(), QStringLiteral("/v1/auth/refresh"));
        QCOMPARE(bool(at.auth.currentUser()), signedIn);
        QCOMPARE(ended, signedIn ? 0 : 1);
    }

    void serverErrorsKeepTheirMeaning_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("code");
        QTest::newRow("recent login needed")
            << 400 << QByteArray(R"({"error":{"code":"requires-recent-login","message":"too old"}})")
            << "requires-recent-login";
        QTest::newRow("server down") << 503 << QByteArray() << "network-request-failed";
    }
    void serverErrorsKeepTheirMeaning()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, code);
        SignedIn at(tokens(QStringLiteral("t"), QStringLiteral("r1"), 3600));
        HttpStub &stub = at.stub;
        RemoteAuth &auth = at.auth;
        stub.reply(status, body);
        // A JSON error keeps its code, while a 503 with an empty body becomes
        // "network-request-failed". In both cases the user stays signed in.
        QCOMPARE(authCode([&] { wait(auth.deleteUser()); }), code);
        QCOMPARE(stub.requests().last().url.path(), QStringLiteral("/v1/auth/delete"));
        // Calls that need the user are authorised with the current ID token, here "t".
        QCOMPARE(stub.requests().last().header("Authorization"), QByteArray("Bearer t"));
        QVERIFY(auth.currentUser()); // still signed in
    }

    void signOutForgetsTheSession()
    {
        SignedIn at(tokens(QStringLiteral("t"), QStringLiteral("r1"), 3600));
        HttpStub &stub = at.stub;
        RemoteAuth &auth = at.auth;
        // The refresh token is still sent to the server on sign-out, but the local sign-out goes
        // ahead even on this 503.
        stub.reply(503, {}); // signed out here whatever the server says
        wait(auth.signOut());
        QVERIFY(!auth.currentUser());
        QCOMPARE(bodyOf(stub.requests().last()).value(QStringLiteral("refreshToken")).toString(),
            QStringLiteral("r1"));
        // After sign-out the connection has no token to send: it gives an empty string.
        QCOMPARE(wait(at.connection->bearerToken()), QString());
    }
};

// Runs the slots under a QCoreApplication with no GUI. The .moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(RemoteAuthTest)
#include "remote_auth_test.moc"
