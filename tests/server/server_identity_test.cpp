// norvind-server's identity end to end, on two instances over one database: a token refused,
// expired or revoked (sign-out, deletion, a new role) ends its caller on every instance, HTTP and
// WebSocket alike; refresh tokens rotate and die unused; what a caller may not write tells nothing of
// what is stored; display names and texts follow one rule.
#include "server_harness.h"
#include "test_identity_provider.h"

#include <docstore/postgres/postgres_connection.h>
#include <firebase/jwt.h>
#include <support/postgres_fixture.h>
#include <token_signer.h>

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QProcess>
#include <QTest>

using namespace norvind;
using namespace norvind::testing;

namespace {

// The collection holding forum posts, and the path prefix of the callable function endpoints.
const QString kPosts = QStringLiteral("questions/chechen/hattarsh");
const QString kFunctions = QStringLiteral("/v1/functions/europe-central2/");

// The {"$sv": "serverTimestamp"} marker written in place of a client time in createdAt, date and
// likedAt fields.
QJsonObject serverTime()
{
    return { { QStringLiteral("$sv"), QStringLiteral("serverTimestamp") } };
}

QJsonObject write(const QString &kind, const QString &path, const QJsonObject &data)
{
    return { { QStringLiteral("kind"), kind }, { QStringLiteral("path"), path },
        { QStringLiteral("data"), data } };
}

// A post as the program writes it for a user without a profile name.
QJsonObject postData(const QString &email, const QString &content)
{
    return { { QStringLiteral("author"), QStringLiteral("Unknown") },
        { QStringLiteral("createdAt"), serverTime() }, { QStringLiteral("content"), content },
        { QStringLiteral("nbComments"), 0 }, { QStringLiteral("language"), QStringLiteral("chechen") },
        { QStringLiteral("authorEmail"), email }, { QStringLiteral("token"), QJsonValue::Null },
        { QStringLiteral("likes"), 0 } };
}

// Only the chechen field varies, so the text rules are exercised on that field.
QJsonObject cleaningData(const QString &email, const QString &chechen)
{
    return { { QStringLiteral("russian"), QStringLiteral("слово") }, { QStringLiteral("chechen"), chechen },
        { QStringLiteral("isReviewed"), false }, { QStringLiteral("authorEmail"), email },
        { QStringLiteral("deviceToken"), QJsonValue::Null }, { QStringLiteral("date"), serverTime() } };
}

// Wraps arguments under "data", the body shape the functions endpoints take here.
QJsonObject call(const QJsonObject &data)
{
    return { { QStringLiteral("data"), data } };
}

// Newest 50 posts first. Every listener in these tests registers it as id 1.
const QJsonObject kForumPage { { QStringLiteral("collection"), kPosts },
    { QStringLiteral("order"),
        QJsonObject { { QStringLiteral("field"), QStringLiteral("createdAt") },
            { QStringLiteral("descending"), true } } },
    { QStringLiteral("limit"), 50 } };

// True only for a snapshot of that listener id whose documents include that path.
bool isSnapshotHolding(const QJsonObject &m, qint64 id, const QString &path)
{
    if (m.value(QStringLiteral("type")) != QStringLiteral("snapshot")
        || m.value(QStringLiteral("id")).toInteger() != id)
        return false;
    for (const QJsonValue &doc : m.value(QStringLiteral("documents")).toArray())
        if (doc.toObject().value(QStringLiteral("path")) == path)
            return true;
    return false;
}

// With an id, it matches that listener's error. With nullopt, it matches only errors carrying no
// id at all, which are connection-level.
bool isError(const QJsonObject &m, const QString &code, std::optional<qint64> id)
{
    return m.value(QStringLiteral("type")) == QStringLiteral("error")
        && m.value(QStringLiteral("code")) == code
        && (id ? m.value(QStringLiteral("id")).toInteger(-1) == *id : !m.contains(QStringLiteral("id")));
}

// Whether the connection was told that its caller ended before its listener ended as nobody: a
// client that renews its token knows the listener's error from that.
bool toldBeforeTheListenerEnded(ListenClient &client, qint64 id)
{
    // Waits up to 10 s for the listener's permission-denied, then reads messages in arrival order.
    // For example, [snapshot, unauthenticated, permission-denied 1] gives true, while
    // permission-denied 1 before any unauthenticated gives false.
    if (!client.waitFor([id](const QJsonObject &m) { return isError(m, "permission-denied", id); }))
        return false;
    for (const QJsonObject &m : client.messages()) {
        if (isError(m, "unauthenticated", std::nullopt))
            return true;
        if (isError(m, "permission-denied", id))
            return false;
    }
    return false;
}

// Hex SHA-256 of the token's UTF-8 bytes, the value the tests match against the digest column of
// server_refresh_tokens.
QString digestOf(const QString &token)
{
    return QString::fromLatin1(QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
}

} // namespace

// Two instances, a and b, share one database and one signing-key file. alice signs in at a and bob
// at b, and post p1 exists before any test runs. Every test function relies on this state.
class ServerIdentityTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    std::unique_ptr<PostgresDatabase> database;
    std::unique_ptr<TestIdentityProvider> google;
    std::unique_ptr<CommunityServer> a;
    std::unique_ptr<CommunityServer> b;
    HttpClient http;
    SignedInUser alice;
    SignedInUser bob;

    std::unique_ptr<CommunityServer> startInstance(const QStringList &extra = {})
    {
        // Each instance gets the same conninfo and key path, so a token issued by one instance is
        // verified by the others.
        return std::make_unique<CommunityServer>(CommunityServerOptions { database->conninfo(),
            dir.filePath(QStringLiteral("signing-key.pem")), issuerArguments(*google), extra });
    }
    HttpAnswer writeAs(const SignedInUser &user, const QJsonObject &request, const CommunityServer &at)
    {
        return http.post(at.url(), QStringLiteral("/v1/documents/write"), request, user.idToken);
    }
    // The code a read of the user's own document with the token answers at the instance: empty when
    // the token is taken.
    QString readWith(const SignedInUser &user, const CommunityServer &at)
    {
        return http
            .post(at.url(), QStringLiteral("/v1/documents/get"), { { "path", "users/" + user.email } },
                user.idToken)
            .errorCode();
    }
    // No Authorization header: the refresh token alone in the body identifies the session.
    HttpAnswer refresh(const QString &refreshToken, const CommunityServer &at)
    {
        return http.post(at.url(), QStringLiteral("/v1/auth/refresh"), { { "refreshToken", refreshToken } });
    }
    void setRole(const QString &email, const QString &role)
    {
        // The role is changed by an external tool directly in the database, not through an
        // instance. Instances learn of it only from the database. An empty role unsets the claim.
        QProcess tool;
        QStringList arguments { "--database", database->conninfo(), "--email", email };
        arguments << (role.isEmpty() ? QStringList { "--unset", "role" }
                                     : QStringList { "--claim", "role=" + role });
        tool.start(QStringLiteral(SET_CLAIMS_PATH), arguments);
        QVERIFY(tool.waitForFinished(30000));
        QCOMPARE(tool.exitCode(), 0);
    }
    // A listening client at the instance, signed in with the token, with the forum's first page.
    std::unique_ptr<ListenClient> forumListener(const CommunityServer &at, const QString &token)
    {
        // auth and listen are sent back to back without waiting for either answer, so the order on
        // the socket matters. Any snapshot counts. nullptr covers both a failed connection and a
        // refused listen.
        auto client = std::make_unique<ListenClient>(at.url());
        client->sendJson({ { "type", "auth" }, { "token", token } });
        client->sendJson({ { "type", "listen" }, { "id", 1 }, { "query", kForumPage } });
        if (!client->waitFor([](const QJsonObject &m) { return m.value("type") == "snapshot"; }))
            return nullptr;
        return client;
    }
    // Whether the listener still hears of a new post: written by alice at A, it reaches a signed-in
    // control listener at the same instance first; the client's answer to a message sent after
    // that comes after anything the post would have sent it.
    bool stillHearsTheForum(ListenClient &client, const CommunityServer &at)
    {
        // The post is always written at a, so a probe at b also needs the instances to pass it
        // along. When the setup fails the helper answers true, so a broken setup makes a negated
        // check fail rather than pass.
        const auto control = forumListener(at, bob.idToken);
        // posts_ gives each probe a fresh path, so a snapshot left by an earlier probe cannot
        // match.
        const QString path = kPosts + "/after-" + QString::number(++posts_);
        if (!control
            || writeAs(alice, write("create", path, postData(alice.email, "later")), *a).status != 200
            || !control->waitFor([&](const QJsonObject &m) { return isSnapshotHolding(m, 1, path); }))
            return true;
        // The flush is answered with an id-less invalid-argument. The wait's result is ignored,
        // and the whole message history is then scanned.
        client.sendJson({ { "type", "flush" } });
        client.waitFor([](const QJsonObject &m) { return isError(m, "invalid-argument", std::nullopt); });
        for (qsizetype i = 0; i < client.messages().size(); ++i)
            if (isSnapshotHolding(client.messages().at(i), 1, path))
                return true;
        return false;
    }
    int posts_ = 0;

private Q_SLOTS:
    void initTestCase()
    {
        // Order matters: startInstance reads database and google, and signIn needs the instances.
        // p1 is the post the like paths in the write-denial rows address.
        QVERIFY(dir.isValid());
        database = PostgresDatabase::create();
        google = std::make_unique<TestIdentityProvider>();
        a = startInstance();
        b = startInstance();
        alice
            = signIn(http, a->url(), *google, QStringLiteral("g-alice"), QStringLiteral("alice@example.org"));
        bob = signIn(http, b->url(), *google, QStringLiteral("g-bob"), QStringLiteral("bob@example.org"));
        QCOMPARE(
            writeAs(alice, write("create", kPosts + "/p1", postData(alice.email, "first")), *a).status, 200);
    }

    void aRefusedTokenEndsTheCallerOnItsWebSocket()
    {
        const auto client = forumListener(*b, bob.idToken);
        QVERIFY(client);
        // The listener is first shown to be live, so the later negative check can only come from
        // the token change.
        QVERIFY(stillHearsTheForum(*client, *b));
        client->sendJson({ { "type", "auth" }, { "token", "not.a.token" } });
        // Its listener ran again for an anonymous caller, who may not read the forum.
        QVERIFY(toldBeforeTheListenerEnded(*client, 1));
        QVERIFY(!stillHearsTheForum(*client, *b));
    }

    void anExpiredTokenEndsTheCallerOnItsWebSocket()
    {
        // Loads the key file the instances sign with, so the test can mint a token they accept.
        // Bob's claims are kept with exp 6 s ahead. That is long enough to set up the listener and
        // inside the 10 s wait for its end.
        const auto signer
            = server::TokenSigner::loadOrCreate(dir.filePath(QStringLiteral("signing-key.pem")));
        QJsonObject payload = firebase::jwt::parse(bob.idToken.toUtf8())->payload;
        payload.insert("exp", QDateTime::currentSecsSinceEpoch() + 6);
        const auto client = forumListener(*a, QString::fromLatin1(signer->sign(payload)));
        QVERIFY(client);
        QVERIFY(toldBeforeTheListenerEnded(*client, 1));
        QVERIFY(!stillHearsTheForum(*client, *a));
    }

    void signOutDeletionAndANewRoleEndTheUsersCallersOnEveryInstance_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("sign-out") << "sign-out";
        QTest::newRow("account deletion") << "deletion";
        QTest::newRow("a new role") << "role";
    }

    void signOutDeletionAndANewRoleEndTheUsersCallersOnEveryInstance()
    {
        QFETCH(QString, how);
        // Each row uses its own account. otherDevice is a second sign-in, so it holds a separate
        // refresh token.
        const QString subject = "g-henry-" + how;
        const QString email = "henry-" + how + "@example.org";
        const SignedInUser henry = signIn(http, a->url(), *google, subject, email);
        const SignedInUser otherDevice = signIn(http, b->url(), *google, subject, email);
        const auto atA = forumListener(*a, henry.idToken);
        const auto atB = forumListener(*b, henry.idToken);
        QVERIFY(atA && atB);
        if (how == "sign-out") {
            // Sign-out takes only the refresh token, not an ID token.
            QCOMPARE(
                http.post(a->url(), "/v1/auth/signOut", { { "refreshToken", henry.refreshToken } }).status,
                200);
        } else if (how == "deletion") {
            QCOMPARE(http.post(a->url(), "/v1/auth/delete", {}, henry.idToken).status, 200);
        } else {
            setRole(email, "admin");
        }
        // Refused at once where it was revoked, and as soon as the other instance hears of it.
        if (how != "role")
            QCOMPARE(readWith(henry, *a), QStringLiteral("unauthenticated"));
        // Both instances must refuse within 10 s.
        QTRY_COMPARE_WITH_TIMEOUT(readWith(henry, *a), QStringLiteral("unauthenticated"), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(readWith(henry, *b), QStringLiteral("unauthenticated"), 10000);
        for (ListenClient *client : { atA.get(), atB.get() })
            QVERIFY(toldBeforeTheListenerEnded(*client, 1));
        QVERIFY(!stillHearsTheForum(*atB, *b));
        if (how == "sign-out") {
            // The user's other device stays signed in.
            QCOMPARE(readWith(otherDevice, *a), QString());
            QCOMPARE(refresh(otherDevice.refreshToken, *a).status, 200);
        } else if (how == "deletion") {
            // Deletion ends every session of the account, and refresh then answers
            // user-token-expired.
            QCOMPARE(readWith(otherDevice, *b), QStringLiteral("unauthenticated"));
            QCOMPARE(refresh(otherDevice.refreshToken, *b).errorCode(), QStringLiteral("user-token-expired"));
        } else {
            // A fresh token carries the new role and is taken at once.
            const QJsonObject renewed = refresh(otherDevice.refreshToken, *b).json();
            SignedInUser admin = otherDevice;
            admin.idToken = renewed.value("idToken").toString();
            QCOMPARE(
                firebase::jwt::parse(admin.idToken.toUtf8())->payload.value("role"), QJsonValue("admin"));
            QCOMPARE(readWith(admin, *a), QString());
            QCOMPARE(readWith(admin, *b), QString());
        }
    }

    // Two role changes close together (often within one second): the token renewed between them
    // carries the first change's role, and the second change revokes it too.
    void aSecondRoleChangeRevokesTheTokensOfTheFirst()
    {
        const QString email = QStringLiteral("ivy@example.org");
        const SignedInUser ivy = signIn(http, a->url(), *google, QStringLiteral("g-ivy"), email);
        setRole(email, "admin");
        SignedInUser admin = ivy;
        // This token is renewed after the first change, so it carries admin. Unsetting the role
        // must then refuse it on both instances.
        admin.idToken = refresh(ivy.refreshToken, *a).json().value("idToken").toString();
        QCOMPARE(firebase::jwt::parse(admin.idToken.toUtf8())->payload.value("role"), QJsonValue("admin"));
        setRole(email, QString());
        QTRY_COMPARE_WITH_TIMEOUT(readWith(admin, *a), QStringLiteral("unauthenticated"), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(readWith(admin, *b), QStringLiteral("unauthenticated"), 10000);
        SignedInUser renewed = ivy;
        // The token renewed after the second change has no role claim and is accepted at once.
        renewed.idToken = refresh(ivy.refreshToken, *b).json().value("idToken").toString();
        QVERIFY(!firebase::jwt::parse(renewed.idToken.toUtf8())->payload.contains("role"));
        QCOMPARE(readWith(renewed, *a), QString());
    }

    void anInstanceStartedAfterASignOutRefusesItsTokensAtOnce()
    {
        const SignedInUser kim
            = signIn(http, a->url(), *google, QStringLiteral("g-kim"), QStringLiteral("kim@example.org"));
        QCOMPARE(
            http.post(a->url(), "/v1/auth/signOut", { { "refreshToken", kim.refreshToken } }).status, 200);
        // c starts only after the sign-out and is checked once, without the retry window the other
        // tests allow.
        const auto c = startInstance();
        QCOMPARE(readWith(kim, *c), QStringLiteral("unauthenticated"));
    }

    void refreshTokensRotateWithAGraceAndDieUnused()
    {
        const SignedInUser ida
            = signIn(http, a->url(), *google, QStringLiteral("g-ida"), QStringLiteral("ida@example.org"));
        // A refresh returns a new refresh token, and an ID token whose sid equals the original's,
        // so the session stays the same.
        const HttpAnswer first = refresh(ida.refreshToken, *a);
        QCOMPARE(first.status, 200);
        const QString next = first.json().value("refreshToken").toString();
        QVERIFY(!next.isEmpty() && next != ida.refreshToken);
        QCOMPARE(
            firebase::jwt::parse(first.json().value("idToken").toString().toUtf8())->payload.value("sid"),
            firebase::jwt::parse(ida.idToken.toUtf8())->payload.value("sid"));
        // Another instance refreshing with the same token at the same time succeeds too.
        const HttpAnswer racing = refresh(ida.refreshToken, *b);
        QCOMPARE(racing.status, 200);
        // The racing refresh gets its own successor, distinct from next.
        QVERIFY(racing.json().value("refreshToken").toString() != next);

        // A direct connection to the shared database, used to age token rows.
        docstore::postgres::Connection db(database->conninfo());
        // Past the grace, the replaced token is refused; its successor is good.
        db.exec("UPDATE server_refresh_tokens SET replaced_at = replaced_at - 60000 WHERE digest = $1",
            { digestOf(ida.refreshToken) });
        // Times are in milliseconds (see the 31-day value), so moving replaced_at back 60000 puts
        // the replacement 60 s in the past.
        QCOMPARE(refresh(ida.refreshToken, *b).errorCode(), QStringLiteral("user-token-expired"));
        const HttpAnswer again = refresh(next, *b);
        QCOMPARE(again.status, 200);
        // Unused for 31 days, a token is refused.
        const QString latest = again.json().value("refreshToken").toString();
        // 31 days is 2,678,400,000 ms, above the int maximum of 2,147,483,647, hence the qint64.
        db.exec("UPDATE server_refresh_tokens SET last_used_at = last_used_at - $2 WHERE digest = $1",
            { digestOf(latest), qint64(31) * 24 * 3600 * 1000 });
        QCOMPARE(refresh(latest, *a).errorCode(), QStringLiteral("user-token-expired"));
    }

    // Over the server: the deleted user's post nobody answered, like and recording go; the post bob
    // answered stays without her name, and a new account of her address gets none of it.
    void accountDeletionKeepsTheDialogsPromise()
    {
        // Sets up jane's data: jane-alone has no answers, jane-asked gets bob's answer c1,
        // bob-asked gets jane's like, and she uploads a recording.
        const SignedInUser jane
            = signIn(http, a->url(), *google, QStringLiteral("g-jane"), QStringLiteral("jane@example.org"));
        QCOMPARE(
            writeAs(jane, write("create", kPosts + "/jane-alone", postData(jane.email, "mine")), *a).status,
            200);
        QCOMPARE(
            writeAs(jane, write("create", kPosts + "/jane-asked", postData(jane.email, "ask")), *a).status,
            200);
        const QJsonObject answer { { "author", QJsonValue::Null }, { "content", "an answer" },
            { "authorEmail", bob.email }, { "createdAt", serverTime() },
            { "authorDeviceToken", QJsonValue::Null }, { "likes", 0 }, { "nbReplies", 0 } };
        QCOMPARE(writeAs(bob, write("create", kPosts + "/jane-asked/answers/c1", answer), *b).status, 200);
        QCOMPARE(
            writeAs(bob, write("create", kPosts + "/bob-asked", postData(bob.email, "his")), *b).status, 200);
        QCOMPARE(http.post(a->url(), kFunctions + "onIncrementPostLikes", call({ { "postId", "bob-asked" } }),
                         jane.idToken)
                     .status,
            200);
        const QUrl recording = a->url().resolved(QUrl("/v1/storage/o/poems/Jane.m4a"));
        // Uses send because the body is 4096 raw bytes, not JSON.
        QCOMPARE(http.send("PUT", recording, QByteArray(4096, 'r'),
                         { { "Authorization", "Bearer " + jane.idToken.toUtf8() },
                             { "Content-Type", "audio/mp4" } })
                     .status,
            200);

        // Deleted at b and read back at a as bob, so the cleanup must be visible across instances.
        QCOMPARE(http.post(b->url(), "/v1/auth/delete", {}, jane.idToken).status, 200);
        // Returns the "document" object. A missing document shows as exists false.
        const auto get = [&](const QString &path) {
            return http.post(a->url(), "/v1/documents/get", { { "path", path } }, bob.idToken)
                .json()
                .value("document")
                .toObject();
        };
        QCOMPARE(get(kPosts + "/jane-alone").value("exists"), QJsonValue(false));
        const QJsonObject asked = get(kPosts + "/jane-asked").value("data").toObject();
        QCOMPARE(asked.value("authorEmail"), QJsonValue(""));
        QCOMPARE(asked.value("author"), QJsonValue("Deleted user"));
        QCOMPARE(get(kPosts + "/jane-asked/answers/c1").value("exists"), QJsonValue(true));
        // likes back at 0 means jane's like on bob-asked was removed.
        QCOMPARE(get(kPosts + "/bob-asked").value("data").toObject().value("likes"), QJsonValue(0));
        QCOMPARE(
            http.post(a->url(), "/v1/storage/url", { { "path", "poems/Jane.m4a" } }, bob.idToken).errorCode(),
            QStringLiteral("object-not-found"));

        // The same address again is a new account: nothing of the old one is its own.
        const SignedInUser again = signIn(http, b->url(), *google, QStringLiteral("g-jane-2"), jane.email);
        QVERIFY(again.uid != jane.uid);
        QCOMPARE(http.post(b->url(), kFunctions + "deletePost", call({ { "postId", "jane-asked" } }),
                         again.idToken)
                     .errorCode(),
            QStringLiteral("permission-denied"));
        // The user document under the same email shows no questions of the old account.
        QCOMPARE(get("users/" + jane.email).value("data").toObject().value("nbQuestions"), QJsonValue(0));
    }

    void aWriteTheCallerMayNotMakeIsDeniedWhetherOrNotItsDocumentExists_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("path");
        QTest::newRow("create over another user's favourites") << "create"
                                                               << "users/bob@example.org/favourites/korven";
        QTest::newRow("create of another user's missing favourites")
            << "create"
            << "users/bob@example.org/favourites/poems";
        QTest::newRow("update of another user's favourites") << "update"
                                                             << "users/bob@example.org/favourites/korven";
        QTest::newRow("update of another user's missing favourites")
            << "update"
            << "users/bob@example.org/favourites/selmir";
        QTest::newRow("create over another user's like") << "create"
                                                         << "questions/chechen/hattarsh/p1/likes/BOB";
        QTest::newRow("update of another user's like") << "update"
                                                       << "questions/chechen/hattarsh/p1/likes/BOB";
        QTest::newRow("update of a missing like") << "update"
                                                  << "questions/chechen/hattarsh/p1/likes/NOBODY";
    }

    void aWriteTheCallerMayNotMakeIsDeniedWhetherOrNotItsDocumentExists()
    {
        QFETCH(QString, kind);
        QFETCH(QString, path);
        // Like documents are keyed by uid, so BOB becomes bob's uid.
        path.replace(QStringLiteral("BOB"), bob.uid);
        // Bob saves a favourite and likes p1, so some rows target existing documents. The rows
        // named missing use paths bob never wrote. Both kinds must give the same
        // permission-denied.
        QCOMPARE(http.post(b->url(), kFunctions + "saveUserFavourite",
                         call({ { "userEmail", bob.email }, { "typeOfFavourite", 1 }, { "id", "5" } }),
                         bob.idToken)
                     .status,
            200);
        QCOMPARE(http.post(b->url(), kFunctions + "onIncrementPostLikes", call({ { "postId", "p1" } }),
                         bob.idToken)
                     .status,
            200);
        const QJsonObject data { { "ids", QJsonArray { "6" } }, { "likedAt", serverTime() } };
        QCOMPARE(
            writeAs(alice, write(kind, path, data), *a).errorCode(), QStringLiteral("permission-denied"));
    }

    void displayNamesFollowTheUserDocumentsRule_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("expected"); // empty: accepted
        QTest::newRow("three characters") << QByteArray(R"("Ana")") << QString();
        // 30 four-byte characters are 120 bytes and 60 UTF-16 units, yet the row is accepted, so
        // the limit counts characters.
        QTest::newRow("thirty characters outside the basic plane")
            << QByteArray(R"(")" + QByteArray("\xF0\x9D\x90\x80").repeated(30) + R"(")") << QString();
        QTest::newRow("two characters") << QByteArray(R"("Al")") << "invalid-argument";
        QTest::newRow("thirty-one characters")
            << (R"(")" + QByteArray(31, 'n') + R"(")") << "invalid-argument";
        QTest::newRow("a thousand characters")
            << (R"(")" + QByteArray(1000, 'n') + R"(")") << "invalid-argument";
        QTest::newRow("a NUL") << QByteArray(R"("Ana\u0000Admin")") << "invalid-argument";
        QTest::newRow("a right-to-left override") << QByteArray(R"("\u202Enimda")") << "invalid-argument";
        QTest::newRow("an isolate") << QByteArray(R"("Ana\u2066x")") << "invalid-argument";
        QTest::newRow("a lone surrogate") << QByteArray(R"("Ana\ud800")") << "invalid-argument";
        QTest::newRow("not a text") << QByteArray("12345") << "invalid-argument";
    }

    void displayNamesFollowTheUserDocumentsRule()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, expected);
        // The hashed data tag gives each row its own account, though all rows share one email.
        const QString subject
            = QStringLiteral("g-erin-") + QString::number(qHash(QByteArray(QTest::currentDataTag())));
        const SignedInUser erin
            = signIn(http, b->url(), *google, subject, QStringLiteral("erin@example.org"));
        // send rather than post, so the JSON text is not rebuilt by QJsonObject.
        const HttpAnswer answer = http.send("POST", a->url().resolved(QUrl("/v1/auth/updateProfile")),
            R"({"displayName":)" + json + "}",
            { { "Content-Type", "application/json" },
                { "Authorization", "Bearer " + erin.idToken.toUtf8() } });
        QCOMPARE(answer.errorCode(), expected);
        // Signs in again to get a fresh token. Its name claim is read by base64url-decoding the
        // payload segment, with no verification.
        const QString stored = signIn(http, a->url(), *google, subject, erin.email).idToken;
        const QJsonObject payload = QJsonDocument::fromJson(
            QByteArray::fromBase64(stored.section('.', 1, 1).toLatin1(), QByteArray::Base64UrlEncoding))
                                        .object();
        if (expected.isEmpty())
            QCOMPARE(payload.value("name").toString(),
                QJsonDocument::fromJson("[" + json + "]").array().at(0).toString());
        else
            QVERIFY(payload.value("name").toString().isEmpty());
    }

    void textsRefuseControlAndDirectionCharacters_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("a post with line breaks and a tab")
            << "post" << QStringLiteral("one\r\ntwo\tthree") << QString();
        QTest::newRow("a post with a bell") << "post" << QStringLiteral("ring\u0007") << "invalid-argument";
        QTest::newRow("a post with a NUL")
            << "post" << QStringLiteral("cut") + QChar(u'\0') + QStringLiteral("here") << "invalid-argument";
        QTest::newRow("a post with an override")
            << "post" << QStringLiteral("abc\u202Exyz") << "invalid-argument";
        QTest::newRow("a post with an embedding")
            << "post" << QStringLiteral("abc\u202Bxyz") << "invalid-argument";
        QTest::newRow("a post with a C1 control")
            << "post" << QStringLiteral("abc\u0085") << "invalid-argument";
        QTest::newRow("a cleaning") << "cleaning" << QStringLiteral("дош") << QString();
        QTest::newRow("a cleaning with an isolate")
            << "cleaning" << QStringLiteral("\u2067дош") << "invalid-argument";
        QTest::newRow("a favourite id with an escape")
            << "favourite" << QStringLiteral("5\u001b") << "invalid-argument";
    }

    void textsRefuseControlAndDirectionCharacters()
    {
        QFETCH(QString, what);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        HttpAnswer answer;
        // qHash(text) gives each row a new document path. All writes are made by alice at b, and
        // an empty expected means accepted.
        if (what == "post")
            answer = writeAs(alice,
                write("create", kPosts + "/" + QString::number(qHash(text)), postData(alice.email, text)),
                *b);
        else if (what == "cleaning")
            answer = writeAs(alice,
                write("create", "cleanings/" + QString::number(qHash(text)), cleaningData(alice.email, text)),
                *b);
        else
            answer = http.post(b->url(), kFunctions + "saveUserFavourite",
                call({ { "userEmail", alice.email }, { "typeOfFavourite", 1 }, { "id", text } }),
                alice.idToken);
        QCOMPARE(answer.errorCode(), expected);
    }

    void cleanupTestCase()
    {
        // Stops both instances here. database and google live on until the test object is
        // destroyed.
        a.reset();
        b.reset();
    }
};

QTEST_MAIN(ServerIdentityTest)
#include "server_identity_test.moc"
