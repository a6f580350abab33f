// The program's remote services against norvind-server: two instances on one database, two users
// who signed in with the desktop Google sign-in at the local provider. A post, a comment and a reply
// written through one instance reach a listener on the other live, and so does a deletion; the
// post's announcement reaches the other user's messaging, subscribed to the forum's topic; when the
// listener's instance is killed (SIGKILL) its client moves to the other instance (its list of
// addresses holds both) and the listener resumes with what changed meanwhile. Last, the program's
// default app pointed at the server: signed in as another user, its forum screen shows the post.
#include "authentication/google_desktop_sign_in.h"
#include "forum/screens/forum_screen_controller.h"
#include "utils/globals.h"

#include <firebase/firebase_app.h>

#include <firebase/firestore_backend.h>
#include <firebase/messaging.h>
#include <firebase/remote_auth.h>
#include <firebase/remote_firestore.h>
#include <firebase/remote_functions.h>
#include <plugins/launcher.h>
#include <support/community_server.h>
#include <support/dev_idp.h>
#include <support/postgres_fixture.h>
#include <support/wait_task.h>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace norvind;
using namespace norvind::firebase;
using namespace std::chrono_literals;
using testing::wait;

namespace {

const QString kPosts = QStringLiteral("questions/chechen/hattarsh");

// One program's remote services: its connection, identity and document store.
struct Client {
    std::shared_ptr<RemoteConnection> connection;
    std::unique_ptr<RemoteAuth> auth;
    std::shared_ptr<RemoteFirestore> store;
    FirebaseFirestore db;
    QString email;
    QString name; // the profile name the provider gave, under which the rules let the user write
};

QVariantMap post(const Client &author, const QString &content)
{
    return { { QStringLiteral("author"), author.name }, { QStringLiteral("authorEmail"), author.email },
        { QStringLiteral("content"), content },
        { QStringLiteral("createdAt"), FieldValue::serverTimestamp() }, { QStringLiteral("nbComments"), 0 },
        { QStringLiteral("likes"), 0 }, { QStringLiteral("language"), QStringLiteral("chechen") },
        { QStringLiteral("token"), QVariant() } };
}

QVariantMap comment(const Client &author, const QString &content)
{
    return { { QStringLiteral("author"), author.name }, { QStringLiteral("authorEmail"), author.email },
        { QStringLiteral("content"), content },
        { QStringLiteral("createdAt"), FieldValue::serverTimestamp() }, { QStringLiteral("likes"), 0 },
        { QStringLiteral("nbReplies"), 0 } };
}

QStringList contents(const QuerySnapshot &snapshot)
{
    QStringList out;
    for (const DocumentSnapshot &doc : snapshot.docs())
        out.append(doc.get(QStringLiteral("content")).toString());
    return out;
}

} // namespace

class CommunityServerTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    std::unique_ptr<testing::DevIdp> idp;
    std::unique_ptr<testing::PostgresDatabase> database;
    std::unique_ptr<testing::CommunityServer> first;
    std::unique_ptr<testing::CommunityServer> second;
    QString signingInAs;

    // Signs in through the program's own desktop sign-in, with the provider's login form filled in
    // by the scripted browser.
    Client signIn(const QList<QUrl> &addresses, const QString &email)
    {
        Client client;
        client.email = email;
        client.connection = std::make_shared<RemoteConnection>(addresses);
        client.auth = std::make_unique<RemoteAuth>(client.connection, dir.filePath(email));
        signingInAs = email;
        app::GoogleDesktopSignIn google(QStringLiteral("norvind-desktop-dev"), std::nullopt);
        google.setTimeLimit(60s);
        const QString idToken = wait(google.signIn());
        const UserCredential signedIn
            = wait(client.auth->signInWithCredential(GoogleAuthProvider::credential(idToken)));
        client.name = signedIn.user->displayName;
        client.store = std::make_shared<RemoteFirestore>(client.connection);
        client.store->channel().setBackoff(RemoteBackoff { 50ms, 1000ms, 20000ms });
        client.db = FirestoreAccess::store(client.store, false);
        return client;
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (const QString why = testing::DevIdp::missing(); !why.isEmpty())
            QSKIP(qPrintable(why));
        if (const QString why = testing::CommunityServer::missing(); !why.isEmpty())
            QSKIP(qPrintable(why));
        idp = std::make_unique<testing::DevIdp>();
        qputenv("NORVIND_GOOGLE_AUTH_ORIGIN", idp->issuer().toUtf8());
        qputenv("NORVIND_GOOGLE_TOKEN_ORIGIN", idp->issuer().toUtf8());
        plugins::UrlLauncher::setOpener([this](const QUrl &url) {
            QTimer::singleShot(0, this, [this, url] { idp->browse(url, signingInAs); });
            return true;
        });
        database = testing::PostgresDatabase::create();
        const testing::CommunityServerOptions options { database->conninfo(),
            dir.filePath(QStringLiteral("signing.pem")), idp->issuer() };
        first = std::make_unique<testing::CommunityServer>(options);
        second = std::make_unique<testing::CommunityServer>(options);
    }

    void cleanupTestCase()
    {
        plugins::UrlLauncher::setOpener({});
        second.reset();
        first.reset();
    }

    void forumWritesReachTheOtherInstanceLive()
    {
        Client alice = signIn({ first->origin() }, QStringLiteral("alice@example.org"));
        Client bob = signIn({ second->origin(), first->origin() }, QStringLiteral("bob@example.org"));
        QVERIFY(idp->failure().isEmpty());

        QStringList posts;
        ListenerRegistration listening
            = bob.db.collection(kPosts)
                  .orderBy(QStringLiteral("createdAt"), true)
                  .addSnapshotListener(this, [&](const QuerySnapshot &s) { posts = contents(s); });
        QTRY_VERIFY(bob.store->channel().isReady());
        // Bob's device follows the forum's topic, as the notification switch of the settings does.
        FirebaseMessaging messaging(
            FirebaseFirestore::openEmbedded(dir.filePath(QStringLiteral("bob-device"))), bob.store);
        QSignalSpy announced(&messaging, &FirebaseMessaging::messageReceived);
        wait(messaging.subscribeToTopic(QStringLiteral("chechen")));
        QTRY_VERIFY(bob.store->channel().topicTimes().value(QStringLiteral("chechen")).from);

        const DocumentReference written
            = wait(alice.db.collection(kPosts).add(post(alice, QStringLiteral("Salam"))));
        QTRY_COMPARE_WITH_TIMEOUT(posts, QStringList { QStringLiteral("Salam") }, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(announced.size(), 1, 10000);
        const auto message = announced.first().first().value<RemoteMessage>();
        QCOMPARE(message.data.value(QStringLiteral("questionId")).toString(), written.id());
        QCOMPARE(message.notification->body, QStringLiteral("Salam"));

        // A comment and its reply, each live at Bob's.
        QStringList comments;
        QStringList replies;
        ListenerRegistration onComments
            = bob.db.doc(written.path())
                  .collection(QStringLiteral("answers"))
                  .addSnapshotListener(this, [&](const QuerySnapshot &s) { comments = contents(s); });
        const DocumentReference answer = wait(alice.db.doc(written.path())
                                                  .collection(QStringLiteral("answers"))
                                                  .add(comment(alice, QStringLiteral("A comment"))));
        QTRY_COMPARE_WITH_TIMEOUT(comments, QStringList { QStringLiteral("A comment") }, 10000);
        ListenerRegistration onReplies
            = bob.db.doc(answer.path())
                  .collection(QStringLiteral("responses"))
                  .addSnapshotListener(this, [&](const QuerySnapshot &s) { replies = contents(s); });
        QVariantMap reply = comment(alice, QStringLiteral("A reply"));
        reply.insert(QStringLiteral("responseToEmail"), alice.email);
        wait(alice.db.doc(answer.path()).collection(QStringLiteral("responses")).add(reply));
        QTRY_COMPARE_WITH_TIMEOUT(replies, QStringList { QStringLiteral("A reply") }, 10000);

        // Deleted by its author through the callable: gone at Bob's too.
        wait(callRemote(alice.connection, QStringLiteral("europe-central2"), QStringLiteral("deletePost"), {},
            QVariantMap { { QStringLiteral("postId"), written.id() } }));
        QTRY_COMPARE_WITH_TIMEOUT(posts, QStringList(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(comments, QStringList(), 10000);
    }

    void listenerResumesOnTheOtherInstance()
    {
        Client alice = signIn({ first->origin() }, QStringLiteral("alice@example.org"));
        Client bob = signIn({ second->origin(), first->origin() }, QStringLiteral("bob@example.org"));
        QStringList posts;
        QString failure;
        ListenerRegistration listening = bob.db.collection(kPosts)
                                             .orderBy(QStringLiteral("createdAt"), true)
                                             .addSnapshotListener(
                                                 this, [&](const QuerySnapshot &s) { posts = contents(s); },
                                                 [&](const FirebaseException &e) { failure = e.code(); });
        wait(alice.db.collection(kPosts).add(post(alice, QStringLiteral("before"))));
        QTRY_COMPARE_WITH_TIMEOUT(posts, QStringList { QStringLiteral("before") }, 10000);

        second->kill();
        wait(alice.db.collection(kPosts).add(post(alice, QStringLiteral("while moving"))));
        QTRY_COMPARE_WITH_TIMEOUT(
            posts, (QStringList { QStringLiteral("while moving"), QStringLiteral("before") }), 20000);
        QCOMPARE(bob.connection->currentAddress(), first->origin());
        wait(alice.db.collection(kPosts).add(post(alice, QStringLiteral("after"))));
        QTRY_COMPARE_WITH_TIMEOUT(posts.value(0), QStringLiteral("after"), 10000);
        QVERIFY(failure.isEmpty());
        // Reads go to the living instance too.
        QCOMPARE(wait(bob.db.collection(kPosts).count()), 3);
        second->restart();
    }

    // Runs last: the default app of the process is set up once.
    void forumScreenShowsAnotherComputersPost()
    {
        Client alice = signIn({ first->origin() }, QStringLiteral("alice@example.org"));
        const DocumentReference written
            = wait(alice.db.collection(kPosts).add(post(alice, QStringLiteral("From another computer"))));

        FirebaseApp::setDataFolderOverride(dir.filePath(QStringLiteral("program")));
        FirebaseOptions options;
        options.projectId = QStringLiteral("norvind-local");
        options.databaseURL = second->origin().toString() + QStringLiteral(",") + first->origin().toString();
        FirebaseApp *app = wait(FirebaseApp::initializeApp(options));
        QVERIFY(app->remote());
        RemoteAuth *auth = RemoteAuth::install(app->remote(), app->dataFolder());
        signingInAs = QStringLiteral("bob@example.org");
        app::GoogleDesktopSignIn google(QStringLiteral("norvind-desktop-dev"), std::nullopt);
        const QString idToken = wait(google.signIn());
        const UserCredential bob = wait(auth->signInWithCredential(GoogleAuthProvider::credential(idToken)));
        app::session().signedInUser
            = app::SessionUser { bob.user->uid, bob.user->email, bob.user->displayName, {} };

        app::ForumScreenController forum;
        app::LivePagedList *posts = forum.posts();
        QTRY_COMPARE_WITH_TIMEOUT(posts->status(), app::LivePagedList::Status::Ready, 15000);
        QStringList ids;
        for (int row = 0; row < posts->rowCount(); ++row)
            ids.append(posts->documentId(row));
        QVERIFY2(ids.contains(written.id()), qPrintable(ids.join(QLatin1Char(' '))));
        app::session().signedInUser.reset();
    }
};

QTEST_MAIN(CommunityServerTest)
#include "community_server_test.moc"
