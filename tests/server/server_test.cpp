// norvind-server end to end: two instances on one database, users signed in through a stand-in for
// Google's issuer; refused tokens, rules that hold whatever a payload names, live delivery across
// instances, exact counters under concurrent writers, limits, storage and its sweep of stray files,
// account deletion and a killed instance.
#include "server_harness.h"
#include "test_identity_provider.h"

#include <docstore/postgres/postgres_connection.h>
#include <docstore/postgres/postgres_store.h>
#include <firebase/jwt.h>
#include <firebase/messaging.h>
#include <firebase/remote/remote_connection.h>
#include <firebase/remote/remote_firestore.h>
#include <firebase/write_batch.h>
#include <object_store.h>
#include <support/postgres_fixture.h>
#include <support/wait_task.h>
#include <token_signer.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>

using namespace norvind;
using namespace norvind::testing;

namespace {

// The collection every post in these tests is written to. Comments sit under `<post>/answers`,
// their replies under `<comment>/responses`, and likes under `<post>/likes`, as the paths built
// below show.
const QString kPosts = QStringLiteral("questions/chechen/hattarsh");

// A sentinel object that the write endpoint replaces with the server's time. The "unknown
// sentinel" row below shows that any other "$sv" value is refused with invalid-argument.
QJsonObject serverTime()
{
    return { { QStringLiteral("$sv"), QStringLiteral("serverTimestamp") } };
}

// Builds the JSON body of a "create" write at kPosts/id with eight data fields.
// aKilledInstanceLeavesNoTornDocument counts exactly these eight to tell a whole document from a
// torn one. The email must be the signed-in user's, since a write naming someone else's is
// refused.
QJsonObject postWrite(const QString &id, const QString &email, const QString &content)
{
    return { { QStringLiteral("kind"), QStringLiteral("create") },
        { QStringLiteral("path"), kPosts + '/' + id },
        { QStringLiteral("data"),
            // The test users have no profile name: a post's author is then "Unknown".
            QJsonObject { { QStringLiteral("author"), QStringLiteral("Unknown") },
                { QStringLiteral("createdAt"), serverTime() }, { QStringLiteral("content"), content },
                { QStringLiteral("nbComments"), 0 },
                { QStringLiteral("language"), QStringLiteral("chechen") },
                { QStringLiteral("authorEmail"), email }, { QStringLiteral("token"), QJsonValue::Null },
                { QStringLiteral("likes"), 0 } } } };
}

// Builds a "create" write for comment `id` under post `postId`. Each accepted one raises the
// post's nbComments by one, which countersStayExactUnderConcurrentWriters counts on.
QJsonObject commentWrite(const QString &postId, const QString &id, const QString &email)
{
    return { { QStringLiteral("kind"), QStringLiteral("create") },
        { QStringLiteral("path"), kPosts + '/' + postId + QStringLiteral("/answers/") + id },
        { QStringLiteral("data"),
            // Without a profile name a comment carries no author name.
            QJsonObject { { QStringLiteral("author"), QJsonValue::Null },
                { QStringLiteral("content"), QStringLiteral("a comment") },
                { QStringLiteral("authorEmail"), email }, { QStringLiteral("createdAt"), serverTime() },
                { QStringLiteral("authorDeviceToken"), QJsonValue::Null }, { QStringLiteral("likes"), 0 },
                { QStringLiteral("nbReplies"), 0 } } } };
}

// Body of a /v1/documents/get request: just the document's path.
QJsonObject getDoc(const QString &path)
{
    return { { QStringLiteral("path"), path } };
}

// Reads document.data from an answer. An error answer or a missing document gives an empty object,
// so a field looked up in it comes back undefined.
QJsonObject dataOf(const HttpAnswer &answer)
{
    return answer.json()
        .value(QStringLiteral("document"))
        .toObject()
        .value(QStringLiteral("data"))
        .toObject();
}

// An answer with no "document" object, an error for instance, also reads as false, because toBool
// on an undefined value is false.
bool existsAt(const HttpAnswer &answer)
{
    return answer.json()
        .value(QStringLiteral("document"))
        .toObject()
        .value(QStringLiteral("exists"))
        .toBool();
}

} // namespace

// The test slots run in declared order and share state. Instances a and b run on one database,
// alice is signed in at a and bob at b in initTestCase, post p1 is written there, and
// signInMakesTheUserDocument... replaces alice's tokens for every later test.
class ServerTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    // One Postgres database shared by every instance the tests start and by the direct connections
    // the tests open to inspect or alter it.
    std::unique_ptr<PostgresDatabase> database;
    // Issues the identity tokens users sign in with. Each instance is pointed at it through
    // issuerArguments.
    std::unique_ptr<TestIdentityProvider> google;
    std::unique_ptr<CommunityServer> a;
    std::unique_ptr<CommunityServer> b;
    // Loaded from the same key file the instances use, so tokens it signs carry the server's real
    // key. The expired, audience and issuer cases therefore fail on their claims, not on their
    // signature.
    std::unique_ptr<server::TokenSigner> signer;
    HttpClient http;
    // Alice signs in at a and bob at b, so every check that uses a token at the other instance
    // shows that instances accept each other's tokens.
    SignedInUser alice;
    SignedInUser bob;

    // initTestCase calls loadOrCreate on this path before any instance starts, so the instances
    // and the test's signer share one key.
    QString keyFile() const { return dir.filePath(QStringLiteral("signing-key.pem")); }
    // The files of the folder the instances keep objects in (beside the signing key), also any
    // left half-written.
    QStringList objectFiles() const
    {
        // QDir::Hidden makes dot-named files count too. A missing folder gives an empty list.
        return QDir(dir.filePath(QStringLiteral("objects"))).entryList(QDir::Files | QDir::Hidden);
    }
    // Gives an empty array when the file cannot be opened, so a missing file never compares equal
    // to non-empty bytes.
    QByteArray objectFile(const QString &name) const
    {
        QFile file(QDir(dir.filePath(QStringLiteral("objects"))).filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Each call starts another process on the shared database, key file and identity provider,
    // with `extra` as further command-line options. Tests end one abruptly with kill().
    std::unique_ptr<CommunityServer> startInstance(const QStringList &extra = {})
    {
        return std::make_unique<CommunityServer>(
            CommunityServerOptions { database->conninfo(), keyFile(), issuerArguments(*google), extra });
    }
    // A server ID token with alice's claims changed by the overrides, signed with the given signer.
    QString aliceTokenWith(const QJsonObject &overrides, const server::TokenSigner &with)
    {
        // Starts from alice's current token, so every claim not overridden (subject, email and the
        // rest) stays valid. This assumes parse succeeds on it.
        QJsonObject payload = firebase::jwt::parse(alice.idToken.toUtf8())->payload;
        // insert replaces an existing key, so { "aud": "another-project" } changes only the
        // audience and leaves the other claims alone.
        for (auto it = overrides.begin(); it != overrides.end(); ++it)
            payload.insert(it.key(), it.value());
        // The signed token is compact base64url text, so Latin-1 decoding keeps it unchanged.
        return QString::fromLatin1(with.sign(payload));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        database = PostgresDatabase::create();
        google = std::make_unique<TestIdentityProvider>();
        // Must come before the instances start, so the key file they load already exists.
        signer = server::TokenSigner::loadOrCreate(keyFile());
        a = startInstance();
        b = startInstance();
        alice
            = signIn(http, a->url(), *google, QStringLiteral("g-alice"), QStringLiteral("alice@example.org"));
        bob = signIn(http, b->url(), *google, QStringLiteral("g-bob"), QStringLiteral("bob@example.org"));
        // Distinct, non-empty uids show the two sign-ins made two accounts.
        QVERIFY(!alice.uid.isEmpty() && alice.uid != bob.uid);
        // Creates post p1. Later tests read it, comment under it, listen to it and look for it in
        // snapshots.
        QCOMPARE(
            http.post(a->url(), "/v1/documents/write", postWrite("p1", alice.email, "first"), alice.idToken)
                .status,
            200);
    }

    void signInMakesTheUserDocumentAndTokensCarryTheRecordsRole()
    {
        // The backend's sign-in hook made the user document, as embedded.
        const HttpAnswer user
            = http.post(b->url(), "/v1/documents/get", getDoc("users/" + alice.email), alice.idToken);
        // QVERIFY2 prints the answer's body if the document is missing.
        QVERIFY2(existsAt(user), user.body.constData());

        // Runs the separate claims tool that SET_CLAIMS_PATH names against the database, setting
        // role=admin in alice's user record. The running instances are not told of it.
        QProcess tool;
        tool.start(QStringLiteral(SET_CLAIMS_PATH),
            { "--database", database->conninfo(), "--email", alice.email, "--claim", "role=admin" });
        // Allows the tool up to 30 s; a nonzero exit fails the test.
        QVERIFY(tool.waitForFinished(30000));
        QCOMPARE(tool.exitCode(), 0);
        // A refreshed token carries the role from the user records; the old one does not.
        const HttpAnswer refreshed
            = http.post(b->url(), "/v1/auth/refresh", { { "refreshToken", alice.refreshToken } });
        QCOMPARE(refreshed.status, 200);
        // The new ID token is read from the refresh answer and checked for the role just set.
        const QString adminToken = refreshed.json().value("idToken").toString();
        QCOMPARE(firebase::jwt::parse(adminToken.toUtf8())->payload.value("role").toString(),
            QStringLiteral("admin"));
        // alice.idToken was issued before the change, so it has no role claim.
        QVERIFY(!firebase::jwt::parse(alice.idToken.toUtf8())->payload.contains("role"));
        // Administrators read the forum's reports; alice's earlier token, with the claims of before,
        // is refused.
        const QJsonObject reports { { "query", QJsonObject { { "collection", "reports/forum/reports" } } } };
        QCOMPARE(http.post(a->url(), "/v1/documents/query", reports, adminToken).status, 200);
        // The error is "unauthenticated" rather than permission-denied: the earlier token itself
        // is turned away, not just this read.
        QCOMPARE(http.post(a->url(), "/v1/documents/query", reports, alice.idToken).errorCode(),
            QStringLiteral("unauthenticated"));

        // Removes the role again so later tests run as an ordinary user.
        tool.start(QStringLiteral(SET_CLAIMS_PATH),
            { "--database", database->conninfo(), "--email", alice.email, "--unset", "role" });
        QVERIFY(tool.waitForFinished(30000));
        QCOMPARE(tool.exitCode(), 0);
        // Refreshes with the refresh token from the previous refresh answer, because each refresh
        // answer carries its own refresh token.
        const QJsonObject again = http.post(a->url(), "/v1/auth/refresh",
                                          { { "refreshToken", refreshed.json().value("refreshToken") } })
                                      .json();
        // alice's tokens are replaced here, and every later test uses these role-free ones.
        alice.idToken = again.value("idToken").toString();
        alice.refreshToken = again.value("refreshToken").toString();
        QVERIFY(!firebase::jwt::parse(alice.idToken.toUtf8())->payload.contains("role"));
    }

    // Each row names one way a token can fail to be one this server issued.
    void refusesTokensItDidNotIssue_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("another key") << "another key";
        QTest::newRow("another key under the server's key id") << "kid";
        QTest::newRow("expired") << "expired";
        QTest::newRow("foreign audience") << "audience";
        QTest::newRow("foreign issuer") << "issuer";
        QTest::newRow("the Google token itself") << "google";
        QTest::newRow("not a token") << "garbage";
    }

    void refusesTokensItDidNotIssue()
    {
        QFETCH(QString, kind);
        // A second key in the same temporary folder, created by the first row and loaded by the
        // later ones.
        const auto other = server::TokenSigner::loadOrCreate(dir.filePath("other-key.pem"));
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        QString token;
        if (kind == "another key") {
            // The claims are valid, but the signature is by the foreign key.
            token = aliceTokenWith({}, *other);
        } else if (kind == "kid") {
            // Splits header.payload.signature and swaps in a header naming the server's key id,
            // keeping the foreign signature. Acceptance must depend on the key that verifies, not
            // on the kid the header claims.
            const QByteArrayList parts = aliceTokenWith({}, *other).toUtf8().split('.');
            const QByteArray header = firebase::jwt::base64UrlEncode(QJsonDocument(
                QJsonObject { { "alg", "RS256" }, { "typ", "JWT" },
                    { "kid", signer->keyId() } }).toJson(QJsonDocument::Compact));
            token = QString::fromLatin1(header + '.' + parts.at(1) + '.' + parts.at(2));
        } else if (kind == "expired") {
            // Signed with the server's real key, issued two hours ago and expired one hour ago, so
            // only the times are wrong.
            token = aliceTokenWith({ { "iat", now - 7200 }, { "exp", now - 3600 } }, *signer);
        } else if (kind == "audience") {
            token = aliceTokenWith({ { "aud", "another-project" } }, *signer);
        } else if (kind == "issuer") {
            token = aliceTokenWith({ { "iss", "https://securetoken.google.com/another-project" } }, *signer);
        } else if (kind == "google") {
            // The identity provider's own token for alice. It is good for sign-in but not as a
            // token for the server's API.
            token = google->tokenFor("g-alice", alice.email);
        } else {
            // Two dot-separated parts, not a well-formed JWT at all.
            token = QStringLiteral("abc.def");
        }
        // A document read at a must answer 401 "unauthenticated" for every row.
        const HttpAnswer read
            = http.post(a->url(), "/v1/documents/get", getDoc("users/" + alice.email), token);
        QCOMPARE(read.status, 401);
        QCOMPARE(read.errorCode(), QStringLiteral("unauthenticated"));
        // The callable at b refuses the same token, so both instances and both endpoint kinds
        // agree.
        const HttpAnswer call = http.post(b->url(), "/v1/functions/europe-central2/saveUserFavourite",
            { { "data",
                QJsonObject { { "userEmail", alice.email }, { "typeOfFavourite", 1 }, { "id", "1" } } } },
            token);
        QCOMPARE(call.errorCode(), QStringLiteral("unauthenticated"));

        // The WebSocket channel answers a refused "auth" with an unauthenticated code rather than
        // closing.
        ListenClient listener(b->url());
        QVERIFY(listener.connected());
        listener.sendJson({ { "type", "auth" }, { "token", token } });
        QVERIFY(listener.waitFor([](const QJsonObject &m) { return m.value("code") == "unauthenticated"; }));
        // The connection stays anonymous: the rules refuse it the forum.
        listener.sendJson(
            { { "type", "listen" }, { "id", 1 }, { "query", QJsonObject { { "collection", kPosts } } } });
        // The listen gets an error message carrying its own id 1.
        QVERIFY(listener.waitFor(
            [](const QJsonObject &m) { return m.value("id") == 1 && m.value("type") == "error"; }));
    }

    void aPayloadNamingAnotherUserChangesNothing()
    {
        // A favourite naming bob's email, sent with alice's token.
        const QJsonObject favourite { { "userEmail", bob.email }, { "typeOfFavourite", 1 }, { "id", "77" } };
        const HttpAnswer call = http.post(a->url(), "/v1/functions/europe-central2/saveUserFavourite",
            { { "data", favourite } }, alice.idToken);
        QCOMPARE(call.errorCode(), QStringLiteral("permission-denied"));
        // A comment on p1 whose authorEmail is bob's, written with alice's token.
        const HttpAnswer comment = http.post(
            a->url(), "/v1/documents/write", commentWrite("p1", "as-bob", bob.email), alice.idToken);
        QCOMPARE(comment.errorCode(), QStringLiteral("permission-denied"));
        // A merge into bob's user document, written with alice's token.
        const HttpAnswer rename = http.post(a->url(), "/v1/documents/write",
            { { "kind", "merge" }, { "path", "users/" + bob.email },
                { "data", QJsonObject { { "username", "mallory" } } } },
            alice.idToken);
        QCOMPARE(rename.errorCode(), QStringLiteral("permission-denied"));
        // Nothing of bob's changed.
        QVERIFY(!existsAt(http.post(b->url(), "/v1/documents/get",
            getDoc("users/" + bob.email + "/favourites/korven"), bob.idToken)));
        QVERIFY(!existsAt(
            http.post(b->url(), "/v1/documents/get", getDoc(kPosts + "/p1/answers/as-bob"), bob.idToken)));
        // Compares with != so that a username field that is absent also passes.
        QVERIFY(dataOf(http.post(b->url(), "/v1/documents/get", getDoc("users/" + bob.email), bob.idToken))
                    .value("username")
            != QJsonValue("mallory"));
    }

    void aWriteAtOneInstanceReachesAListenerAtTheOther()
    {
        ListenClient listener(b->url());
        QVERIFY(listener.connected());
        // The listener authenticates at b as bob, while the write below goes through a as alice.
        listener.sendJson({ { "type", "auth" }, { "token", bob.idToken } });
        // The forum's first page: the newest 20 posts by createdAt.
        const QJsonObject firstPage { { "collection", kPosts },
            { "order", QJsonObject { { "field", "createdAt" }, { "descending", true } } }, { "limit", 20 } };
        listener.sendJson({ { "type", "listen" }, { "id", 7 }, { "query", firstPage } });
        // A second listen (id 8) on a single document that does not exist yet.
        listener.sendJson({ { "type", "listen" }, { "id", 8 }, { "document", kPosts + "/live" } });
        // Waits for the query's first snapshot before writing, so the new post can only arrive as
        // a change, not as part of the initial result.
        QVERIFY(listener.waitFor(
            [](const QJsonObject &m) { return m.value("id") == 7 && m.value("type") == "snapshot"; }));

        QCOMPARE(
            http.post(a->url(), "/v1/documents/write", postWrite("live", alice.email, "hello"), alice.idToken)
                .status,
            200);
        // Matches only id 7 snapshots whose documents list holds the new post.
        const auto hasLive = [](const QJsonObject &m) {
            if (m.value("id") != 7)
                return false;
            for (const QJsonValue &doc : m.value("documents").toArray())
                if (doc.toObject().value("path") == kPosts + "/live")
                    return true;
            return false;
        };
        QVERIFY(listener.waitFor(hasLive));
        // The document listener sees the post come into existence.
        QVERIFY(listener.waitFor([](const QJsonObject &m) {
            return m.value("id") == 8 && m.value("document").toObject().value("exists") == true;
        }));

        // A deletion reaches it too (the author's deletion callable, run at A).
        const HttpAnswer removal = http.post(a->url(), "/v1/functions/europe-central2/deletePost",
            { { "data", QJsonObject { { "postId", "live" } } } }, alice.idToken);
        QCOMPARE(removal.status, 200);
        QVERIFY(listener.waitFor([](const QJsonObject &m) {
            return m.value("id") == 8 && m.value("document").toObject().value("exists") == false;
        }));
        // Stops the query listen; the document listen ends with the connection when listener goes
        // out of scope.
        listener.sendJson({ { "type", "unlisten" }, { "id", 7 } });
    }

    // Writers on two instances raise one post's count at once. On a starved machine a write can wait
    // on the post's row past the statement time-out and be refused (504 deadline-exceeded, rolled
    // back): the count then equals the writes that were accepted, never more or fewer.
    void countersStayExactUnderConcurrentWriters()
    {
        // The post the concurrent comments go under. It starts with nbComments 0.
        QCOMPARE(http.post(a->url(), "/v1/documents/write", postWrite("busy", alice.email, "count me"),
                         alice.idToken)
                     .status,
            200);
        // 500 writes per client, two clients, so 1000 comments in flight at once.
        constexpr int kPerClient = 500;
        // Bob's requests go through their own network manager, separate from alice's.
        HttpClient otherClient;
        int done = 0;
        int accepted = 0;
        QStringList failures;
        // Posts without waiting, so all writes overlap. Comment ids are the user's uid plus i, so
        // no two of the 1000 collide.
        const auto fire = [&](HttpClient &client, const QUrl &server, const SignedInUser &user, int i) {
            QNetworkRequest request(server.resolved(QUrl("/v1/documents/write")));
            request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
            request.setRawHeader("Authorization", "Bearer " + user.idToken.toUtf8());
            const QJsonObject write = commentWrite("busy", user.uid + QString::number(i), user.email);
            QNetworkReply *reply
                = client.network().post(request, QJsonDocument(write).toJson(QJsonDocument::Compact));
            // The reply is the context object, so the handler connection goes away with the reply.
            QObject::connect(reply, &QNetworkReply::finished, reply, [&, reply] {
                ++done;
                const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                const QByteArray body = reply->readAll();
                // A successful reply counts as accepted. A 504 whose body names deadline-exceeded
                // is the tolerated refusal. Anything else is kept, with status, error and body, as
                // a failure.
                if (reply->error() == QNetworkReply::NoError)
                    ++accepted;
                else if (status != 504 || !body.contains("\"deadline-exceeded\""))
                    failures << QStringLiteral("%1 %2 %3")
                                    .arg(status)
                                    .arg(reply->errorString(), QString::fromUtf8(body));
                reply->deleteLater();
            });
        };
        // Interleaves the two writers so their requests reach the database together.
        for (int i = 0; i < kPerClient; ++i) {
            fire(http, a->url(), alice, i);
            fire(otherClient, b->url(), bob, i);
        }
        // Waits up to 120 s for all 1000 replies, accepted or not.
        QTRY_COMPARE_WITH_TIMEOUT(done, 2 * kPerClient, 120000);
        // Shows at most the first five failures.
        QVERIFY2(failures.isEmpty(), qPrintable(failures.mid(0, 5).join(QLatin1Char('\n'))));
        // At least one write must have gone through for the counts below to mean anything.
        QVERIFY(accepted > 0);
        // Reads the post's counter through b, the instance alice's writes did not use.
        const auto count = [&] {
            return dataOf(http.post(b->url(), "/v1/documents/get", getDoc(kPosts + "/busy"), bob.idToken))
                .value("nbComments")
                .toInt();
        };
        // The counter started at 0 and each accepted comment adds one, so with 980 accepted it
        // must read 980.
        QTRY_COMPARE_WITH_TIMEOUT(count(), accepted, 30000);
        const QJsonObject comments { { "query",
            QJsonObject { { "collection", kPosts + "/busy/answers" } } } };
        // The count of comment documents that actually exist must match too, so the counter equals
        // a recount.
        QCOMPARE(
            http.post(a->url(), "/v1/documents/count", comments, alice.idToken).json().value("count").toInt(),
            accepted);
    }

    // An instance killed while it deletes a post with its comments, replies and likes: either all of
    // it is gone or none of it, and every count equals a recount.
    void aKilledDeletionLeavesAllOrNothing()
    {
        const QString post = kPosts + QStringLiteral("/doomed");
        // Two authors alternate over the comments and replies.
        const QStringList authors { QStringLiteral("dora@example.org"), QStringLiteral("emil@example.org") };
        constexpr int kComments = 200;
        constexpr int kLikes = 60;
        // Opened straight on the database rather than through an instance, to set up the tree and
        // recount it afterwards.
        const firebase::FirebaseFirestore admin
            = firebase::FirestoreAccess::store(docstore::openPostgresStore(database->conninfo()), true);
        {
            // One batch, committed once, writes the whole tree.
            firebase::WriteBatch batch(admin);
            batch.set(admin.doc(post),
                { { "author", "Unknown" }, { "content", "doomed" }, { "authorEmail", alice.email },
                    { "createdAt", QDateTime::currentDateTimeUtc() }, { "nbComments", kComments },
                    { "likes", kLikes } });
            // Each author has 100 comments (i % 2) and 100 replies ((i + 1) % 2), so 200
            // contributions, which matches kComments here.
            for (const QString &email : authors)
                batch.set(admin.doc("users/" + email), { { "nbComments", kComments } });
            for (int i = 0; i < kComments; ++i) {
                const QString comment = post + QStringLiteral("/answers/c%1").arg(i);
                // Each comment has exactly one reply, written by the other author, hence nbReplies
                // 1.
                batch.set(admin.doc(comment), { { "authorEmail", authors.at(i % 2) }, { "nbReplies", 1 } });
                batch.set(admin.doc(comment + QStringLiteral("/responses/r")),
                    { { "authorEmail", authors.at((i + 1) % 2) } });
            }
            for (int i = 0; i < kLikes; ++i)
                batch.set(admin.doc(post + QStringLiteral("/likes/u%1").arg(i)), { { "likedAt", 1 } });
            wait(batch.commit());
        }
        // Post, 200 comments, 200 replies and 60 likes: 1 + 400 + 60 = 461 documents. The two user
        // documents lie outside the subtree.
        const qint64 total = 1 + 2 * kComments + kLikes;
        docstore::postgres::Connection probe(database->conninfo());
        // '0' is the character right after '/', so the range [post + '/', post + '0') holds every
        // path below the post and nothing else that merely begins with its name.
        const QVariantList tree { post, post + '/', post + '0' };
        const auto remaining = [&] {
            return probe
                .exec("SELECT count(*) FROM documents WHERE path = $1 OR (path >= $2 AND path < $3)", tree)
                .int64(0, 0);
        };
        // NOWAIT makes the select fail at once when another transaction holds the post's row. Any
        // such failure is read as "held".
        const auto postLocked = [&] {
            try {
                probe.exec("SELECT 1 FROM documents WHERE path = $1 FOR UPDATE NOWAIT", { post });
            } catch (const firebase::FirebaseException &) {
                return true;
            }
            return false;
        };
        // The whole tree is present before the deletion starts.
        QCOMPARE(remaining(), total);

        // A separate instance to kill, so a and b keep running for the rest of the suite.
        auto doomed = startInstance();
        QNetworkAccessManager network;
        QNetworkRequest request(doomed->url().resolved(QUrl("/v1/functions/europe-central2/deletePost")));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        request.setRawHeader("Authorization", "Bearer " + alice.idToken.toUtf8());
        QNetworkReply *reply = network.post(request,
            QJsonDocument(QJsonObject { { "data", QJsonObject { { "postId", "doomed" } } } })
                .toJson(QJsonDocument::Compact));
        // Deletes the reply when the test leaves. After the kill it finishes with a connection
        // error.
        const auto closing = qScopeGuard([reply] { reply->deleteLater(); });
        // Killed as soon as the deletion has begun: the post is held, or something of it is gone.
        QElapsedTimer waited;
        waited.start();
        // processEvents lets the request go out. The loop stops once the deletion is visibly under
        // way (the row is held, the tree shrank, or the reply finished) or after 60 s.
        while (!postLocked() && remaining() == total && !reply->isFinished() && waited.elapsed() < 60000)
            QCoreApplication::processEvents();
        doomed->kill();
        // The row is free once the database has ended the killed instance's transaction, one way
        // or the other.
        QTRY_VERIFY_WITH_TIMEOUT(!postLocked(), 30000);

        const auto count
            = [&](const QString &collection) { return wait(admin.collection(collection).count()); };
        // Recounts from the documents themselves. Each comment's nbReplies must equal its replies,
        // the post's likes and nbComments must equal its children, a gone post must leave no
        // children, and each author's nbComments must equal their remaining comments plus replies.
        const auto checkCounts = [&] {
            const firebase::DocumentSnapshot kept = wait(admin.doc(post).get());
            QHash<QString, qint64> byAuthor;
            const firebase::QuerySnapshot comments = wait(admin.collection(post + "/answers").get());
            for (const firebase::DocumentSnapshot &comment : comments.docs()) {
                ++byAuthor[comment.get("authorEmail").toString()];
                const firebase::QuerySnapshot replies
                    = wait(comment.reference().collection("responses").get());
                QCOMPARE(comment.get("nbReplies").toLongLong(), qint64(replies.size()));
                for (const firebase::DocumentSnapshot &r : replies.docs())
                    ++byAuthor[r.get("authorEmail").toString()];
            }
            if (kept.exists()) {
                QCOMPARE(kept.get("likes").toLongLong(), count(post + "/likes"));
                QCOMPARE(kept.get("nbComments").toLongLong(), qint64(comments.size()));
            } else {
                QCOMPARE(comments.size(), 0);
                QCOMPARE(count(post + "/likes"), 0);
            }
            // byAuthor.value gives 0 for an author with nothing left, so after a full deletion
            // both users' counters must have dropped from 200 to 0.
            for (const QString &email : authors)
                QCOMPARE(wait(admin.doc("users/" + email).get()).get("nbComments").toLongLong(),
                    byAuthor.value(email));
        };
        // A deletion cut short must leave either all 461 documents or none.
        const qint64 left = remaining();
        QVERIFY2(left == total || left == 0, qPrintable(QString::number(left)));
        checkCounts();
        // A failed QCOMPARE inside the lambda returns only from the lambda, so the test checks for
        // a failure here before going on.
        if (QTest::currentTestFailed())
            return;
        // Deleted again through the live instance: now all of it goes.
        if (left == total)
            QCOMPARE(http.post(a->url(), "/v1/functions/europe-central2/deletePost",
                             { { "data", QJsonObject { { "postId", "doomed" } } } }, alice.idToken)
                         .status,
                200);
        // After the second deletion, or after the one that completed before the kill, nothing of
        // the tree remains.
        QCOMPARE(remaining(), 0);
        checkCounts();
    }

    void malformedRequestsGetAClearErrorAndChangeNothing_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        // Every write row targets kPosts/bad; the test then checks that no document appeared
        // there.
        const QByteArray target = "\"path\":\"" + kPosts.toUtf8() + "/bad\"";
        // Not JSON: unquoted key and no closing brace.
        QTest::newRow("not JSON") << "/v1/documents/write" << QByteArray("{kind: create") << 400
                                  << "invalid-argument";
        QTest::newRow("unknown write kind")
            << "/v1/documents/write"
            << "{\"kind\":\"upsert\"," + target + ",\"data\":{}}" << 400 << "invalid-argument";
        QTest::newRow("data not an object")
            << "/v1/documents/write"
            << "{\"kind\":\"set\"," + target + ",\"data\":[1]}" << 400 << "invalid-argument";
        QTest::newRow("unknown sentinel")
            << "/v1/documents/write"
            << "{\"kind\":\"set\"," + target + ",\"data\":{\"a\":{\"$sv\":\"nope\"}}}" << 400
            << "invalid-argument";
        QTest::newRow("query without collection")
            << "/v1/documents/query" << QByteArray("{\"query\":{}}") << 400 << "invalid-argument";
        // 1,100,000 bytes of content put the body over 1 MiB (1,048,576). The status is 413, but
        // the error code stays invalid-argument.
        QTest::newRow("body over 1 MiB")
            << "/v1/documents/write"
            << "{\"kind\":\"set\"," + target + ",\"data\":{\"content\":\"" + QByteArray(1100000, 'x') + "\"}}"
            << 413 << "invalid-argument";
        // An unknown endpoint under /v1/documents answers 404 not-found.
        QTest::newRow("unknown request") << "/v1/documents/upsert" << QByteArray("{}") << 404 << "not-found";
        // Builds 21 distinct equality filters, f0 to f20.
        QByteArray filters;
        for (int i = 0; i < 21; ++i)
            filters
                += (i ? "," : "") + QByteArray("{\"field\":\"f") + QByteArray::number(i) + "\",\"value\":1}";
        QTest::newRow("more equality filters than a query may have")
            << "/v1/documents/query"
            << "{\"query\":{\"collection\":\"" + kPosts.toUtf8() + "\",\"filters\":[" + filters + "]}}" << 400
            << "invalid-argument";
    }

    void malformedRequestsGetAClearErrorAndChangeNothing()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, code);
        // Sent raw, so the malformed bytes reach the server unchanged.
        const HttpAnswer answer = http.send("POST", a->url().resolved(QUrl(path)), body,
            { { "Content-Type", "application/json" },
                { "Authorization", "Bearer " + alice.idToken.toUtf8() } });
        QCOMPARE(answer.status, status);
        QCOMPARE(answer.errorCode(), code);
        QVERIFY(!existsAt(http.post(a->url(), "/v1/documents/get", getDoc(kPosts + "/bad"), alice.idToken)));
    }

    void aConnectionHoldsAtMostAHundredListeners()
    {
        ListenClient listener(a->url());
        listener.sendJson({ { "type", "auth" }, { "token", alice.idToken } });
        // 101 listens on the same document, ids 1 to 101, on one connection.
        for (int id = 1; id <= 101; ++id)
            listener.sendJson({ { "type", "listen" }, { "id", id }, { "document", kPosts + "/p1" } });
        // Only the 101st is refused. The 100th still gets its snapshot.
        QVERIFY(listener.waitFor([](const QJsonObject &m) {
            return m.value("id") == 101 && m.value("code") == "resource-exhausted";
        }));
        QVERIFY(listener.waitFor(
            [](const QJsonObject &m) { return m.value("id") == 100 && m.value("type") == "snapshot"; }));
        // After the refusal the connection still answers: an unknown message type gets
        // invalid-argument.
        listener.sendJson({ { "type", "frobnicate" } });
        QVERIFY(listener.waitFor([](const QJsonObject &m) { return m.value("code") == "invalid-argument"; }));
    }

    // A failure the server did not expect (here the documents' table is gone for a moment) reaches the
    // client alike on both channels: "internal" with a message that says what to do, and nothing of
    // the database's own words.
    void anUnexpectedFailureIsWordedAlikeOnHttpAndTheWebSocket()
    {
        // The guard below renames it back even if a check returns early.
        database->execute(QStringLiteral("ALTER TABLE documents RENAME TO documents_away"));
        const auto restore = qScopeGuard(
            [&] { database->execute(QStringLiteral("ALTER TABLE documents_away RENAME TO documents")); });
        const HttpAnswer answer
            = http.post(a->url(), "/v1/documents/get", getDoc(kPosts + "/p1"), alice.idToken);
        QCOMPARE(answer.status, 500);
        const QJsonObject error = answer.json().value(QStringLiteral("error")).toObject();
        QCOMPARE(error.value(QStringLiteral("code")).toString(), QStringLiteral("internal"));
        const QString message = error.value(QStringLiteral("message")).toString();
        QVERIFY2(message.contains(QStringLiteral("Try again later")), qPrintable(message));
        // The message must not contain the table's name, which the database's own error would
        // carry.
        QVERIFY2(!message.contains(QStringLiteral("documents")), qPrintable(message));

        ListenClient listener(a->url());
        listener.sendJson({ { "type", "auth" }, { "token", alice.idToken } });
        listener.sendJson({ { "type", "listen" }, { "id", 7 }, { "document", kPosts + "/p1" } });
        const std::optional<QJsonObject> sent
            = listener.waitFor([](const QJsonObject &m) { return m.value("type") == "error"; });
        QVERIFY(sent);
        QCOMPARE(sent->value(QStringLiteral("id")).toInt(), 7);
        QCOMPARE(sent->value(QStringLiteral("code")).toString(), QStringLiteral("internal"));
        // The WebSocket error, tied to listen id 7, carries the same text as the HTTP one.
        QCOMPARE(sent->value(QStringLiteral("message")).toString(), message);
    }

    void aCallerOverTheRateIsTurnedAway()
    {
        // An instance started with a low --rate-limit. The loop sends up to 20 reads and stops at
        // the first 429.
        const auto slow = startInstance({ "--rate-limit", "2" });
        int refused = 0;
        for (int i = 0; i < 20 && refused == 0; ++i) {
            const HttpAnswer answer
                = http.post(slow->url(), "/v1/documents/get", getDoc(kPosts + "/p1"), alice.idToken);
            if (answer.status == 429) {
                QCOMPARE(answer.errorCode(), QStringLiteral("resource-exhausted"));
                ++refused;
            }
        }
        QCOMPARE(refused, 1);
    }

    // One caller's queries take turns on an instance (here one runs, one waits): the caller's next
    // query waits and the one after is refused at once, while another caller's query runs and a read
    // by path is answered; the waiting one runs once the first has its answer.
    void aCallersQueriesTakeTurns()
    {
        // One running and one queued query per caller. The statement time-out is raised to 60 s so
        // the held queries are not cut off while the test waits.
        const auto instance = startInstance({ "--queries-per-caller", "1", "--queued-queries-per-caller", "1",
            "--statement-timeout", "60000" });
        const QJsonObject query { { "query",
            QJsonObject { { "collection", kPosts },
                { "order", QJsonObject { { "field", "createdAt" }, { "descending", true } } },
                { "limit", 5 } } } };
        // An ordered query answers normally before the table is locked.
        QCOMPARE(http.post(instance->url(), "/v1/documents/query", query, alice.idToken).status, 200);
        // An ordered query reads the field index: locked, it holds every such query in the database.
        docstore::postgres::Connection locker(database->conninfo());
        // The lock is held by the open transaction until the ROLLBACK below.
        locker.execScript("BEGIN; LOCK TABLE fields IN ACCESS EXCLUSIVE MODE");
        docstore::postgres::Connection probe(database->conninfo());
        // Counts this database's sessions waiting on a lock, which here means queries held by the
        // locked field index.
        const auto heldInDatabase = [&probe] {
            return probe
                .exec("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() "
                      "AND wait_event_type = 'Lock'")
                .int64(0, 0);
        };
        const auto send = [&](const QString &token) {
            QNetworkRequest request(instance->url().resolved(QUrl("/v1/documents/query")));
            request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
            request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
            return std::shared_ptr<QNetworkReply>(
                http.network().post(request, QJsonDocument(query).toJson(QJsonDocument::Compact)));
        };
        const auto first = send(alice.idToken);
        // Alice's first query has reached the database and waits there.
        QTRY_COMPARE(heldInDatabase(), 1);
        // Two more of alice's queries: one fills the queue, the other finds it full.
        const QList<std::shared_ptr<QNetworkReply>> more { send(alice.idToken), send(alice.idToken) };
        // Of the two more, one waits its turn and the other is refused.
        QTRY_VERIFY(more.front()->isFinished() || more.back()->isFinished());
        const auto refused = more.front()->isFinished() ? more.front() : more.back();
        const auto waiting = more.front()->isFinished() ? more.back() : more.front();
        QCOMPARE(refused->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 429);
        QCOMPARE(QJsonDocument::fromJson(refused->readAll())
                     .object()
                     .value("error")
                     .toObject()
                     .value("code")
                     .toString(),
            QStringLiteral("resource-exhausted"));
        // Another caller's query runs meanwhile; the waiting one has not reached the database.
        const auto other = send(bob.idToken);
        QTRY_COMPARE(heldInDatabase(), 2);
        // A read by path does not touch the locked table, so it is answered while the queries are
        // held.
        QCOMPARE(
            http.post(instance->url(), "/v1/documents/get", getDoc(kPosts + "/p1"), alice.idToken).status,
            200);
        // Still two: alice's queued query has not been sent to the database.
        QCOMPARE(heldInDatabase(), 2);
        QVERIFY(!first->isFinished() && !waiting->isFinished() && !other->isFinished());
        // Releasing the lock lets alice's first query finish. Her queued one then runs, and all
        // three answer 200.
        locker.execScript("ROLLBACK");
        for (const auto &reply : { first, waiting, other }) {
            QTRY_VERIFY(reply->isFinished());
            QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        }
    }

    // A caller's listened queries take turns too (here one runs at once): of three listened queries
    // the caller's first runs are held in the database one at a time, while another caller's runs
    // beside them; once the database lets go, each listener gets its snapshot, and then one after a
    // write.
    void aCallersListenedQueriesTakeTurns()
    {
        // No queue option is given, so the test needs only that alice's three listens end up
        // served, never refused.
        const auto instance = startInstance({ "--queries-per-caller", "1", "--statement-timeout", "60000" });
        docstore::postgres::Connection locker(database->conninfo());
        locker.execScript("BEGIN; LOCK TABLE fields IN ACCESS EXCLUSIVE MODE");
        // The guard rolls back if the test returns early. It is dismissed just before the explicit
        // ROLLBACK so the rollback does not run twice.
        auto unlock = qScopeGuard([&locker] { locker.execScript("ROLLBACK"); });
        // Alice's queries have further filters (EXISTS in their statements), bob's has none.
        docstore::postgres::Connection probe(database->conninfo());
        // held("") counts waiting statements with EXISTS (alice's filtered queries); held("NOT")
        // counts those without (bob's).
        const auto held = [&probe](const char *whose) {
            return probe
                .exec(QByteArray("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() "
                                 "AND wait_event_type = 'Lock' AND query ")
                    + whose + " LIKE '%EXISTS%'")
                .int64(0, 0);
        };
        ListenClient alices(instance->url());
        ListenClient bobs(instance->url());
        QVERIFY(alices.connected() && bobs.connected());
        alices.sendJson({ { "type", "auth" }, { "token", alice.idToken } });
        bobs.sendJson({ { "type", "auth" }, { "token", bob.idToken } });
        // Every filter is language == chechen. Repeating it 2, 3 or 4 times makes three distinct
        // queries that match the same posts.
        const QList<int> ids { 2, 3, 4 }; // each listens to a query of that many filters
        for (int id : ids) {
            QJsonArray filters;
            for (int i = 0; i < id; ++i)
                filters.append(QJsonObject { { "field", "language" }, { "value", "chechen" } });
            alices.sendJson({ { "type", "listen" }, { "id", id },
                { "query", QJsonObject { { "collection", kPosts }, { "filters", filters } } } });
        }
        // Three listens, but only one of alice's statements is waiting in the database.
        QTRY_COMPARE(held(""), 1);
        bobs.sendJson({ { "type", "listen" }, { "id", 1 },
            { "query",
                QJsonObject { { "collection", kPosts },
                    { "order", QJsonObject { { "field", "createdAt" }, { "descending", true } } },
                    { "limit", 5 } } } });
        // Bob's listen runs at once, beside alice's held one.
        QTRY_COMPARE(held("NOT"), 1);
        // Alice's other two listens still have not reached the database.
        QCOMPARE(held(""), 1);
        unlock.dismiss();
        locker.execScript("ROLLBACK");

        // Waits for a snapshot of listen `id` whose documents include the given post.
        const auto shows = [](ListenClient &client, int id, const QString &post) {
            return client.waitFor([id, post](const QJsonObject &m) {
                if (m.value("id") != id || m.value("type") != "snapshot")
                    return false;
                for (const QJsonValue &doc : m.value("documents").toArray())
                    if (doc.toObject().value("path") == kPosts + '/' + post)
                        return true;
                return false;
            });
        };
        QVERIFY(shows(bobs, 1, "p1"));
        for (int id : ids)
            QVERIFY(shows(alices, id, "p1"));
        // Bob's write must reach every listener in its next snapshot, alice's three included.
        QCOMPARE(http.post(instance->url(), "/v1/documents/write",
                         postWrite("taking-turns", bob.email, "new"), bob.idToken)
                     .status,
            200);
        QVERIFY(shows(bobs, 1, "taking-turns"));
        for (int id : ids)
            QVERIFY(shows(alices, id, "taking-turns"));
        // Alice's listens were held, never refused: every message she received was a snapshot.
        for (const QJsonObject &m : alices.messages())
            QVERIFY2(m.value("type") == "snapshot", QJsonDocument(m).toJson().constData());
    }

    void objectsAreStoredServedByRangeAndKeptFromOtherUsers()
    {
        // Byte i is i * 7 mod 251. For example, byte 40 is 280 mod 251 = 29, so a shifted or
        // truncated copy would not compare equal.
        QByteArray recording(300000, Qt::Uninitialized);
        for (qsizetype i = 0; i < recording.size(); ++i)
            recording[i] = char(i * 7 % 251);
        const QStringList filesBefore = objectFiles();
        // The space is percent-encoded in the URL. The object's path is "poems/A title.m4a", as
        // the link request below names it.
        const QUrl object = a->url().resolved(QUrl("/v1/storage/o/poems/A%20title.m4a"));
        const auto bearer = [](const SignedInUser &u) {
            return qMakePair(QByteArray("Authorization"), "Bearer " + u.idToken.toUtf8());
        };
        const HttpAnswer put
            = http.send("PUT", object, recording, { bearer(alice), { "Content-Type", "audio/mp4" } });
        QCOMPARE(put.status, 200);
        QCOMPARE(put.json().value("size").toInt(), recording.size());
        // The files that appeared with this upload: exactly one, holding exactly the uploaded
        // bytes.
        QStringList added = objectFiles();
        for (const QString &name : filesBefore)
            added.removeOne(name);
        QCOMPARE(added.size(), 1);
        QVERIFY(objectFile(added.first()) == recording);

        // Bob asks b for the link, so any signed-in user can get one at either instance.
        const HttpAnswer link
            = http.post(b->url(), "/v1/storage/url", { { "path", "poems/A title.m4a" } }, bob.idToken);
        QCOMPARE(link.status, 200);
        const QUrl url(link.json().value("url").toString());
        QVERIFY(url.query().contains("token="));
        // The link alone serves the object, without an Authorization header.
        const HttpAnswer whole = http.send("GET", url, {});
        QCOMPARE(whole.status, 200);
        QVERIFY(whole.body == recording);
        // The range is inclusive, so bytes=1000-1999 is 1000 bytes, answered 206.
        const HttpAnswer part = http.send("GET", url, {}, { { "Range", "bytes=1000-1999" } });
        QCOMPARE(part.status, 206);
        QVERIFY(part.body == recording.mid(1000, 1000));
        // A suffix range: the last 10 bytes.
        const HttpAnswer tail = http.send("GET", url, {}, { { "Range", "bytes=-10" } });
        QVERIFY(tail.body == recording.right(10));
        // Starts past the 300,000-byte object, so 416.
        QCOMPARE(http.send("GET", url, {}, { { "Range", "bytes=400000-" } }).status, 416);
        QUrl guessed = url;
        guessed.setQuery("token=guess");
        // The same path with a wrong token is answered as if there were no object.
        QCOMPARE(http.send("GET", guessed, {}).status, 404);

        // Another user may neither replace nor delete it; nobody signed out may store anything.
        QCOMPARE(http.send("PUT", object, "x", { bearer(bob) }).errorCode(), QStringLiteral("unauthorized"));
        QCOMPARE(
            http.send("DELETE", object, {}, { bearer(bob) }).errorCode(), QStringLiteral("unauthorized"));
        QCOMPARE(http.send("PUT", object, "x").errorCode(), QStringLiteral("unauthenticated"));
        QVERIFY(http.send("GET", url, {}).body == recording);
        // The refused requests left the one file as it was.
        QCOMPARE(objectFiles().size(), filesBefore.size() + 1);
        // Over the limit: refused, nothing stored.
        const QUrl big = a->url().resolved(QUrl("/v1/storage/o/poems/big.m4a"));
        // 10,485,761 bytes is one byte over 10 MiB; nothing is stored for it.
        QCOMPARE(http.send("PUT", big, QByteArray(10485761, 'x'), { bearer(alice) }).status, 413);
        QCOMPARE(http.post(a->url(), "/v1/storage/url", { { "path", "poems/big.m4a" } }, alice.idToken)
                     .errorCode(),
            QStringLiteral("object-not-found"));
        QCOMPARE(objectFiles().size(), filesBefore.size() + 1);

        // Its owner replaces it: the same link serves the new bytes, the old file is gone.
        const QByteArray shorter = recording.left(5000);
        // A replacement keeps the path and its link, and the old file is removed, so the file
        // count stays at one more than before.
        QCOMPARE(http.send("PUT", object, shorter, { bearer(alice) }).status, 200);
        QVERIFY(http.send("GET", url, {}).body == shorter);
        QCOMPARE(objectFiles().size(), filesBefore.size() + 1);

        QCOMPARE(http.send("DELETE", object, {}, { bearer(alice) }).status, 200);
        QCOMPARE(http.send("GET", url, {}).status, 404);
        // Deleting the object removes its file, leaving the folder as the test found it.
        QCOMPARE(objectFiles(), filesBefore);
    }

    // Audio the program plays is served as itself; any other type as bytes to save, so an upload
    // cannot become a page of the server's; never sniffed.
    void objectsAreServedWithSafeTypes_data()
    {
        QTest::addColumn<QByteArray>("uploaded");
        QTest::addColumn<QByteArray>("served");
        QTest::addColumn<bool>("attachment");
        QTest::newRow("mp3") << QByteArray("audio/mpeg") << QByteArray("audio/mpeg") << false;
        // The parameter is dropped and the type lowercased.
        QTest::newRow("wav with a parameter")
            << QByteArray("Audio/X-WAV; codecs=1") << QByteArray("audio/x-wav") << false;
        QTest::newRow("page") << QByteArray("text/html") << QByteArray("application/octet-stream") << true;
        QTest::newRow("image with a script")
            << QByteArray("image/svg+xml") << QByteArray("application/octet-stream") << true;
        // With no type given, no Content-Type header is sent at all.
        QTest::newRow("none") << QByteArray() << QByteArray("application/octet-stream") << true;
    }
    void objectsAreServedWithSafeTypes()
    {
        QFETCH(QByteArray, uploaded);
        QFETCH(QByteArray, served);
        QFETCH(bool, attachment);
        const QUrl object = a->url().resolved(QUrl("/v1/storage/o/poems/typed"));
        // The first entry, Authorization, is reused alone for the delete at the end.
        QList<QPair<QByteArray, QByteArray>> headers { { "Authorization",
            "Bearer " + alice.idToken.toUtf8() } };
        if (!uploaded.isEmpty())
            headers.append({ "Content-Type", uploaded });
        // The body is the same HTML whatever type was declared, so only the declared type decides
        // how it is served.
        QCOMPARE(http.send("PUT", object, "<html><script>alert(1)</script></html>", headers).status, 200);
        const QUrl url(http.post(a->url(), "/v1/storage/url", { { "path", "poems/typed" } }, alice.idToken)
                           .json()
                           .value("url")
                           .toString());
        const HttpAnswer got = http.send("GET", url, {});
        QCOMPARE(got.status, 200);
        // Header names are compared without case. An absent header gives an empty array.
        const auto headerOf = [&](const QByteArray &name) {
            for (const auto &[key, value] : got.headers)
                if (key.compare(name, Qt::CaseInsensitive) == 0)
                    return value;
            return QByteArray();
        };
        QCOMPARE(headerOf("Content-Type"), served);
        QCOMPARE(headerOf("X-Content-Type-Options"), QByteArray("nosniff"));
        // Audio has no Content-Disposition; every other type gets exactly "attachment".
        QCOMPARE(headerOf("Content-Disposition"), attachment ? QByteArray("attachment") : QByteArray());
        QCOMPARE(http.send("DELETE", object, {}, { headers.first() }).status, 200);
    }

    // A link names the address the instance listens on, whatever Host the request claimed.
    void aDownloadLinkNeverTakesTheRequestsHost()
    {
        const QUrl object = a->url().resolved(QUrl("/v1/storage/o/poems/hosted"));
        const QPair<QByteArray, QByteArray> bearer { "Authorization", "Bearer " + alice.idToken.toUtf8() };
        QCOMPARE(http.send("PUT", object, "x", { bearer }).status, 200);
        const HttpAnswer link
            = http.send("POST", a->url().resolved(QUrl("/v1/storage/url")), R"({"path":"poems/hosted"})",
                { bearer, { "Content-Type", "application/json" }, { "Host", "evil.example:666" } });
        QCOMPARE(link.status, 200);
        const QUrl url(link.json().value("url").toString());
        // Scheme, host and port must be the instance's own; path and query are ignored in the
        // comparison.
        QCOMPARE(url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery), a->url().adjusted(QUrl::RemovePath));
        QCOMPARE(http.send("DELETE", object, {}, { bearer }).status, 200);
    }

    void anInterruptedUploadLeavesNothing()
    {
        const QStringList filesBefore = objectFiles();
        QTcpSocket socket;
        socket.connectToHost(a->url().host(), quint16(a->url().port()));
        QVERIFY(socket.waitForConnected(5000));
        // Declares 2,000,000 bytes but sends 1,000,000, then drops the connection.
        socket.write("PUT /v1/storage/o/poems/cut.m4a HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer "
            + alice.idToken.toUtf8() + "\r\nContent-Length: 2000000\r\n\r\n" + QByteArray(1000000, 'y'));
        QVERIFY(socket.waitForBytesWritten(5000));
        socket.abort();
        // Gives the server time to see the cut before checking.
        QTest::qWait(300);
        QCOMPARE(http.post(a->url(), "/v1/storage/url", { { "path", "poems/cut.m4a" } }, alice.idToken)
                     .errorCode(),
            QStringLiteral("object-not-found"));
        QCOMPARE(objectFiles(), filesBefore);
    }

    void filesNoObjectNamesAreSweptOnceOld()
    {
        const QDir folder(dir.filePath(QStringLiteral("objects")));
        // 17 characters repeated 100 times: 1700 bytes.
        const QByteArray bytes = QByteArray("a kept recording ").repeated(100);
        QCOMPARE(http.send("PUT", a->url().resolved(QUrl("/v1/storage/o/poems/kept.m4a")), bytes,
                         { { "Authorization", "Bearer " + alice.idToken.toUtf8() } })
                     .status,
            200);
        const QUrl url(http.post(a->url(), "/v1/storage/url", { { "path", "poems/kept.m4a" } }, alice.idToken)
                           .json()
                           .value("url")
                           .toString());
        // The file names the object table records.
        QStringList named;
        {
            docstore::postgres::Connection db(database->conninfo());
            const docstore::postgres::Result rows = db.exec("SELECT file FROM server_objects");
            for (int i = 0; i < rows.rows(); ++i)
                named.append(rows.text(i, 0));
        }
        named.sort();
        QStringList present = objectFiles();
        present.sort();
        // The folder holds exactly the named files, so earlier tests left no strays behind.
        QCOMPARE(present, named);

        // Writes the 5-byte content "stray"; true only if the whole write succeeded.
        const auto make = [](const QString &path) {
            QFile file(path);
            return file.open(QIODevice::WriteOnly) && file.write("stray") == 5;
        };
        // One hour older than the stray age, so every aged file qualifies by time alone.
        const QDateTime old = QDateTime::currentDateTimeUtc().addSecs(
            -std::chrono::seconds(server::ObjectStore::kStrayFileAge + std::chrono::hours(1)).count());
        // Opening in Append leaves the content untouched while the modification time is set back.
        const auto age = [old](const QString &path) {
            QFile file(path);
            return file.open(QIODevice::Append) && file.setFileTime(old, QFileDevice::FileModificationTime);
        };
        // Left by crashes: a finished file and one cut mid-write.
        const QString stray = QStringLiteral("0123456789abcdef0123456789abcdef");
        const QString halfWritten = QStringLiteral("00112233445566778899aabbccddeeff.aB3xY9");
        // Kept: an upload another instance has not named yet, a file the server does not make, and a
        // link named as an object's that leads out of the folder.
        const QString young = QStringLiteral("fedcba9876543210fedcba9876543210");
        const QString foreign = QStringLiteral("notes.txt");
        const QString link = QStringLiteral("ffffffffffffffffffffffffffffffff");
        const QString outside = dir.filePath(QStringLiteral("outside"));
        for (const QString &name : { stray, halfWritten, young, foreign })
            QVERIFY(make(folder.filePath(name)));
        QVERIFY(make(outside));
        // A symbolic link in the folder, with an object-like name, pointing at a file outside it.
        QVERIFY(QFile::link(outside, folder.filePath(link)));
        // Every object's file as old as the strays.
        for (const QString &name : named + QStringList { stray, halfWritten, foreign })
            QVERIFY(age(folder.filePath(name)));
        QVERIFY(age(outside));

        // An instance sweeps when it starts.
        const auto c = startInstance();
        QStringList expected = named + QStringList { young, foreign, link };
        expected.sort();
        QStringList left = objectFiles();
        left.sort();
        QCOMPARE(left, expected);
        // The sweep removed neither the link nor the file it points to.
        QVERIFY(QFile::exists(outside));
        // The named object is old too, but it is still served.
        QVERIFY(http.send("GET", url, {}).body == bytes);

        // The periodic sweep, its file work on the store's own threads, does the same.
        QVERIFY(make(folder.filePath(stray)) && age(folder.filePath(stray)));
        {
            // A pool of one connection and a store on the same folder run the sweep directly,
            // without an instance.
            docstore::postgres::Pool pool(database->conninfo(), 1);
            server::ObjectStore store(pool, folder.path());
            wait(store.sweep());
        }
        left = objectFiles();
        left.sort();
        QCOMPARE(left, expected);
        QVERIFY(http.send("GET", url, {}).body == bytes);

        // Removes the files the sweep kept, so the folder again holds only object files.
        for (const QString &name : { young, foreign, link })
            QVERIFY(QFile::remove(folder.filePath(name)));
    }

    void objectsKeptInTheDatabaseMoveToFiles()
    {
        // As earlier versions stored them: the bytes in the row.
        const QByteArray bytes = QByteArray("an older recording ").repeated(1000);
        {
            docstore::postgres::Connection db(database->conninfo());
            // The row carries its bytes in data and has no file yet.
            db.exec("INSERT INTO server_objects(path, data, size, content_type, owner, download_token, "
                    "updated_at) VALUES($1, $2, $3, 'audio/mp4', 'someone', 'old-token', 0)",
                { QStringLiteral("poems/older.m4a"),
                    QVariant::fromValue(docstore::postgres::Binary { bytes }), qint64(bytes.size()) });
        }
        const QStringList filesBefore = objectFiles();
        // Starting an instance moves the bytes into a new file.
        const auto c = startInstance();
        QCOMPARE(objectFiles().size(), filesBefore.size() + 1);
        // The download token stored with the row keeps working after the move.
        const QUrl link = c->url().resolved(QUrl("/v1/storage/download/poems/older.m4a?token=old-token"));
        QVERIFY(http.send("GET", link, {}).body == bytes);
        // "an older recording " is 19 characters, so bytes 19–37 are exactly its second
        // repetition.
        const HttpAnswer part = http.send("GET", link, {}, { { "Range", "bytes=19-37" } });
        QCOMPARE(part.status, 206);
        QCOMPARE(part.body, QByteArray("an older recording "));
        docstore::postgres::Connection db(database->conninfo());
        // Every row has given up its bytes.
        QVERIFY(db.exec("SELECT 1 FROM server_objects WHERE data IS NOT NULL").rows() == 0);
    }

    void deletingAnAccountRemovesOnlyThatUsersData()
    {
        const SignedInUser carol
            = signIn(http, a->url(), *google, QStringLiteral("g-carol"), QStringLiteral("carol@example.org"));
        // Both users save a favourite through b.
        for (const SignedInUser &user : { carol, bob }) {
            const QJsonObject favourite { { "userEmail", user.email }, { "typeOfFavourite", 1 },
                { "id", "5" } };
            QCOMPARE(http.post(b->url(), "/v1/functions/europe-central2/saveUserFavourite",
                             { { "data", favourite } }, user.idToken)
                         .status,
                200);
        }
        // The deletion goes to a, while the checks below read through b.
        QCOMPARE(http.post(a->url(), "/v1/auth/delete", {}, carol.idToken).status, 200);
        // Carol's user document and her favourite are gone, while bob's remain.
        QVERIFY(
            !existsAt(http.post(b->url(), "/v1/documents/get", getDoc("users/" + carol.email), bob.idToken)));
        QVERIFY(!existsAt(http.post(b->url(), "/v1/documents/get",
            getDoc("users/" + carol.email + "/favourites/korven"), bob.idToken)));
        QVERIFY(
            existsAt(http.post(b->url(), "/v1/documents/get", getDoc("users/" + bob.email), bob.idToken)));
        QVERIFY(existsAt(http.post(b->url(), "/v1/documents/get",
            getDoc("users/" + bob.email + "/favourites/korven"), bob.idToken)));
        // Her refresh token died with her.
        QCOMPARE(
            http.post(a->url(), "/v1/auth/refresh", { { "refreshToken", carol.refreshToken } }).errorCode(),
            QStringLiteral("user-token-expired"));
    }

    void signingOutRevokesTheRefreshToken()
    {
        const SignedInUser dave
            = signIn(http, b->url(), *google, QStringLiteral("g-dave"), QStringLiteral("dave@example.org"));
        // The profile update answers with the user, carrying the new display name.
        QCOMPARE(http.post(b->url(), "/v1/auth/updateProfile", { { "displayName", "Dave D." } }, dave.idToken)
                     .json()
                     .value("user")
                     .toObject()
                     .value("displayName"),
            QJsonValue("Dave D."));
        // Re-authentication must be by the same Google account.
        const HttpAnswer other = http.post(b->url(), "/v1/auth/reauthenticate",
            { { "providerId", "google.com" }, { "idToken", google->tokenFor("g-bob", bob.email) } },
            dave.idToken);
        QCOMPARE(other.errorCode(), QStringLiteral("user-mismatch"));
        // Signs out at a; the refresh at b below then fails, so the revocation holds across
        // instances.
        QCOMPARE(
            http.post(a->url(), "/v1/auth/signOut", { { "refreshToken", dave.refreshToken } }).status, 200);
        QCOMPARE(
            http.post(b->url(), "/v1/auth/refresh", { { "refreshToken", dave.refreshToken } }).errorCode(),
            QStringLiteral("user-token-expired"));
    }

    // A look at the published messages that the database refuses (its documents away while an
    // instance that went makes every listened query run again) leaves no instance deaf to them.
    void anInstanceFollowsTheMessagesAgainAfterAFailedLook()
    {
        // Discards what b has printed so far, so the log search below starts after this point.
        static_cast<void>(b->output());
        auto gone = startInstance();
        {
            database->execute(QStringLiteral("ALTER TABLE documents RENAME TO documents_away"));
            const auto restore = qScopeGuard(
                [&] { database->execute(QStringLiteral("ALTER TABLE documents_away RENAME TO documents")); });
            gone->kill();
            QByteArray log;
            // Accumulates b's output on each retry, for up to 30 s.
            QTRY_VERIFY_WITH_TIMEOUT(
                (log += b->output()).contains("the published messages cannot be followed"), 30000);
        }
        // The documents table is back by now. An anonymous subscription at b must still receive
        // messages.
        ListenClient forum(b->url());
        forum.sendJson({ { "type", "subscribe" }, { "topics", QJsonArray { "chechen" } } });
        QVERIFY(forum.waitFor([](const QJsonObject &m) { return m.value("type") == "subscribed"; }));
        // A post written at a is announced on topic "chechen" with its content as the notification
        // body.
        QCOMPARE(http.post(a->url(), "/v1/documents/write",
                         postWrite("refollowed", alice.email, "after the failure"), alice.idToken)
                     .status,
            200);
        QVERIFY(forum.waitFor(
            [](const QJsonObject &m) {
                return m.value("message").toObject().value("notification").toObject().value("body")
                    == QLatin1String("after the failure");
            },
            30000));
    }

    void topicMessagesReachEverySubscribedDeviceOnce()
    {
        using firebase::FirebaseMessaging;
        // Makes a predicate that matches messages of the given type.
        const auto isType = [](const char *type) {
            return [type](const QJsonObject &m) { return m.value("type") == QLatin1String(type); };
        };
        // Writes a post at a with content "about " plus its id.
        const auto post = [this](const QString &id) {
            QCOMPARE(http.post(a->url(), "/v1/documents/write", postWrite(id, alice.email, "about " + id),
                             alice.idToken)
                         .status,
                200);
        };
        // The forum's announcements (topic "chechen") name the new question.
        const auto questions = [](const QSignalSpy &spy) {
            // The questionId of each received message, in arrival order.
            QStringList out;
            for (const QList<QVariant> &call : spy)
                out.append(call.first()
                               .value<firebase::RemoteMessage>()
                               .data.value(QStringLiteral("questionId"))
                               .toString());
            return out;
        };

        // The protocol: subscriptions on B, anonymous; a bad topic is refused.
        ListenClient forum(b->url());
        forum.sendJson({ { "type", "subscribe" }, { "topics", QJsonArray { "chechen" } } });
        QVERIFY(forum.waitFor(isType("subscribed")));
        ListenClient daily(b->url());
        daily.sendJson({ { "type", "subscribe" }, { "topics", QJsonArray { "dailyKic" } } });
        QVERIFY(daily.waitFor(isType("subscribed")));
        // A topic containing a space is refused, and the connection stays usable.
        daily.sendJson({ { "type", "subscribe" }, { "topics", QJsonArray { "bad topic" } } });
        QVERIFY(daily.waitFor([](const QJsonObject &m) { return m.value("code") == "invalid-argument"; }));

        // The program's messaging, connected to a third instance, then to A once that one is gone.
        QTemporaryDir deviceDir;
        // The device's local store. The second messaging below opens it again, so what the first
        // one kept carries over to the device's next run.
        const firebase::FirebaseFirestore device
            = firebase::FirebaseFirestore::openEmbedded(deviceDir.path());
        auto c = startInstance();
        // The connection lists c first and a second, so it can move to a once c is killed.
        auto server = std::make_shared<firebase::RemoteFirestore>(
            std::make_shared<firebase::RemoteConnection>(QList<QUrl> { c->url(), a->url() }));
        // Short reconnect back-off values, so the move to a fits inside the waits below.
        server->channel().setBackoff({ std::chrono::milliseconds(50), std::chrono::milliseconds(500),
            std::chrono::milliseconds(20000) });
        {
            // This block's end destroys the messaging, standing for the program being closed.
            FirebaseMessaging messaging(device, server);
            QSignalSpy received(&messaging, &FirebaseMessaging::messageReceived);
            wait(messaging.subscribeToTopic(QStringLiteral("chechen")));
            // Waits until the channel holds a starting point for "chechen" before posting.
            QTRY_VERIFY(server->channel().topicTimes().value(QStringLiteral("chechen")).from.has_value());

            post("m1");
            QTRY_COMPARE(questions(received), QStringList { "m1" });
            // Instance B learns of the message through the store's notifications: on two loaded
            // processors running three instances under the sanitizers that has taken over 10 s.
            const auto pushed = forum.waitFor(isType("message"), 30000);
            QVERIFY(pushed);
            const QJsonObject message = pushed->value("message").toObject();
            QCOMPARE(message.value("topic").toString(), QStringLiteral("chechen"));
            QCOMPARE(message.value("notification").toObject().value("body").toString(),
                QStringLiteral("about m1"));

            // With c killed, m2 must arrive through a.
            c->kill();
            post("m2");
            QTRY_COMPARE_WITH_TIMEOUT(questions(received), (QStringList { "m1", "m2" }), 15000);
            QTest::qWait(500);
            // Half a second later there are still only two messages: the switch repeated nothing.
            QCOMPARE(received.size(), 2);
            // The "dailyKic" subscriber received nothing from the forum's topic.
            QVERIFY(!daily.waitFor(isType("message"), 100));
        }

        // The device away (the program closed): what was published meanwhile arrives at its next
        // run, and nothing it had already received comes again.
        post("m3");
        // The next run connects only to b.
        auto later = std::make_shared<firebase::RemoteFirestore>(
            std::make_shared<firebase::RemoteConnection>(QList<QUrl> { b->url() }));
        FirebaseMessaging messaging(device, later);
        QSignalSpy received(&messaging, &FirebaseMessaging::messageReceived);
        // Only m3, published while the device was away, arrives; m1 and m2 are not delivered
        // again.
        QTRY_COMPARE(questions(received), QStringList { "m3" });
        QTest::qWait(500);
        QCOMPARE(received.size(), 1);
    }

    // A user's own topic (what becomes of that user's contributions) is followed by that user only.
    void aUsersOwnTopicIsFollowedOnlyByThatUser()
    {
        // The topic is derived from alice's email.
        const QString alicesTopic = firebase::userTopic(alice.email);
        const auto refused = [](const QJsonObject &m) { return m.value("code") == "permission-denied"; };
        const auto subscribed = [](const QJsonObject &m) { return m.value("type") == "subscribed"; };
        const QJsonObject subscribe { { "type", "subscribe" }, { "topics", QJsonArray { alicesTopic } } };

        // Refused when anonymous, and refused for bob at a; accepted only for alice, here at b.
        ListenClient anonymous(a->url());
        anonymous.sendJson(subscribe);
        QVERIFY(anonymous.waitFor(refused));
        ListenClient other(a->url());
        other.sendJson({ { "type", "auth" }, { "token", bob.idToken } });
        other.sendJson(subscribe);
        QVERIFY(other.waitFor(refused));

        ListenClient own(b->url());
        own.sendJson({ { "type", "auth" }, { "token", alice.idToken } });
        own.sendJson(subscribe);
        QVERIFY(own.waitFor(subscribed));
    }

    void aKilledInstanceLeavesNoTornDocument()
    {
        auto doomed = startInstance();
        QNetworkAccessManager network;
        int answered = 0;
        // Each post carries 8000 characters of content, so a write cut short would show up as a
        // shorter field.
        const QString content = QString(8000, QLatin1Char('z'));
        // 120 writes all in flight at once on the instance that will be killed.
        for (int i = 0; i < 120; ++i) {
            QNetworkRequest request(doomed->url().resolved(QUrl("/v1/documents/write")));
            request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
            request.setRawHeader("Authorization", "Bearer " + alice.idToken.toUtf8());
            QNetworkReply *reply = network.post(request,
                QJsonDocument(postWrite("kill" + QString::number(i), alice.email, content))
                    .toJson(QJsonDocument::Compact));
            QObject::connect(reply, &QNetworkReply::finished, reply, [&answered, reply] {
                ++answered;
                reply->deleteLater();
            });
        }
        // Waits for at least 30 answers before the kill, so it lands in the middle of the stream.
        QTRY_VERIFY_WITH_TIMEOUT(answered >= 30, 60000);
        doomed->kill();
        // Every reply finishes, those cut off by the kill with an error.
        QTRY_COMPARE_WITH_TIMEOUT(answered, 120, 30000);
        // Every post that exists is whole; the other instance serves them.
        const QJsonObject all { { "query", QJsonObject { { "collection", kPosts } } } };
        const QJsonArray docs = http.post(a->url(), "/v1/documents/query", all, alice.idToken)
                                    .json()
                                    .value("documents")
                                    .toArray();
        int written = 0;
        for (const QJsonValue &value : docs) {
            const QJsonObject doc = value.toObject();
            // Only the posts this test wrote count.
            if (!doc.value("path").toString().startsWith(kPosts + "/kill"))
                continue;
            ++written;
            const QJsonObject data = doc.value("data").toObject();
            // Full content and exactly the eight fields postWrite gives.
            QCOMPARE(data.value("content").toString().size(), content.size());
            QCOMPARE(data.size(), 8);
        }
        // At least as many posts exist as answers were awaited before the kill.
        QVERIFY(written >= 30);
    }

    void cleanupTestCase()
    {
        // Releases both instances at the end of the run, before the other members go.
        a.reset();
        b.reset();
    }
};

// Runs the slots above in declared order, each _data slot before its test.
QTEST_MAIN(ServerTest)
#include "server_test.moc"
