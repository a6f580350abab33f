// The program's remote services against norvind-server: two instances on one database, two users who
// signed in with the desktop Google sign-in at the local provider. A post, a comment and a reply
// written through one instance reach a listener on the other live, and so does a deletion; the post's
// announcement reaches the other user's messaging, subscribed to the forum's topic; when the
// listener's instance is killed (SIGKILL) its client moves to the other instance (its list of
// addresses holds both) and the listener resumes with what changed meanwhile. A user's programs on two
// computers go on listening unseen when a new role revokes the user's tokens, and end their sessions
// when the account is deleted on a third. Last, the program's default app pointed at the server:
// signed in as another user, its forum screen shows the post, and a like its user gave on another
// computer shows there once, with the server's count; and a poem travels between two programs (this
// process as Bob, an administrator, and a second process of this test as Alice, each with its own data
// folder): Alice submits it with a recording, Bob approves it in the moderation panel and gets the new
// poem's desktop notification (and, for a cleaning pair he proposed and accepts, the word he was
// promised, on his own topic), both poem lists show it, Bob plays its recording from his cache and,
// with the instance that stored it stopped, from the other instance; Bob likes it and Alice's list
// shows his like with her heart empty; and Alice deletes her account, which takes her user document
// and favourites off the server and leaves Bob's.
#include "about/about_state.h"
#include "admin_panel/moderation_queue.h"
#include "authentication/auth.h"
#include "authentication/google_desktop_sign_in.h"
#include "bottom_navigation/bloc/tab/user_info_loader.h"
#include "bottom_navigation/foreground_messages.h"
#include "core/locator.h"
#include "forum/screens/forum_screen_controller.h"
#include "forum/widgets/post_like_controller.h"
#include "poems/bloc/poem_bloc.h"
#include "poems/player/poem_player.h"
#include "poems/poem_submission/poem_submission_form.h"
#include "poems/widgets/poem_likes.h"
#include "repositories/cloud_functions_repository.h"
#include "repositories/firestore_repository.h"
#include "settings/controller/notifications_controller.h"
#include "utils/globals.h"

#include <firebase/firebase_app.h>

#include <docstore/postgres/postgres_store.h>
#include <firebase/firestore_backend.h>
#include <firebase/messaging.h>
#include <firebase/remote/remote_auth.h>
#include <firebase/remote/remote_firestore.h>
#include <firebase/remote/remote_functions.h>
#include <plugins/launcher.h>
#include <plugins/preferences.h>
#include <support/community_server.h>
#include <support/dbus_session.h>
#include <support/dev_idp.h>
#include <support/fake_audio_channel.h>
#include <support/postgres_fixture.h>
#include <support/wait_task.h>

#include <QGuiApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <array>
#include <memory>
#include <optional>

using namespace norvind;
using namespace norvind::firebase;
using namespace norvind::docstore;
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

// The poem that travels from one program to the other.
const QString kPoemTitle = QStringLiteral("Лаьмнаш");
const QString kPoemAuthor = QStringLiteral("Alice's teacher");
const QString kNewPoemTopic = QStringLiteral("newPoemAddedNotification");
constexpr int kPoemFavourites = 5;

// What the second program is told (its presence makes this process the second program).
constexpr const char *kProgramFolder = "NORVIND_SECOND_PROGRAM_FOLDER";
constexpr const char *kProgramServers = "NORVIND_SECOND_PROGRAM_SERVERS";
constexpr const char *kProgramIssuer = "NORVIND_SECOND_PROGRAM_ISSUER";
constexpr const char *kProgramEmail = "NORVIND_SECOND_PROGRAM_EMAIL";

// The poem's recording: bytes that differ along the file, so a cut or a mix-up shows.
QByteArray recording()
{
    QByteArray bytes(300 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 7919) >> 5);
    return bytes;
}

// The titles of the poem list holder's poems, once it holds a page.
QStringList titles(const app::PoemState &state)
{
    QStringList out;
    if (const auto *ok = std::get_if<app::PoemSuccess>(&state))
        for (const app::PoemPtr &poem : ok->poems)
            out.append(poem->title);
    return out;
}

// This process's program: the default app on the servers' addresses with its own data folder and
// preferences, its identity service and the session loader of start-up (set up once per process).
RemoteAuth *startProgram(const QString &folder, const QString &servers)
{
    static RemoteAuth *auth = nullptr;
    if (auth)
        return auth;
    FirebaseApp::setDataFolderOverride(folder);
    FirebaseOptions options;
    options.projectId = QStringLiteral("norvind-local");
    options.databaseURL = servers;
    FirebaseApp *app = wait(FirebaseApp::initializeApp(options));
    auth = RemoteAuth::install(app->remote(), app->dataFolder());
    static plugins::PreferenceStore prefs(QDir(folder).filePath(QStringLiteral("prefs.json")));
    app::locator.registerSingleton<plugins::PreferenceStore>(&prefs);
    app::installUserInfoSources();
    return auth;
}

// The sign-in button: the desktop Google sign-in (the launcher's opener fills in the provider's
// form), then the session loaded as at start-up.
void signInProgram(RemoteAuth &auth)
{
    app::GoogleDesktopSignIn google(QStringLiteral("norvind-desktop-dev"), std::nullopt);
    google.setTimeLimit(60s);
    const QString idToken = wait(google.signIn());
    wait(auth.signInWithCredential(GoogleAuthProvider::credential(idToken)));
}

} // namespace

// The second program, started by the main test as another process of this binary with a function
// name: Alice's computer. Each run is one start of her program; the first signs in, later ones find
// the session kept in her data folder.
class SecondProgram : public QObject {
    Q_OBJECT
    std::unique_ptr<testing::DevIdp> browser;
    RemoteAuth *auth = nullptr;
    QString email = qEnvironmentVariable(kProgramEmail);

private Q_SLOTS:
    void initTestCase()
    {
        browser = std::make_unique<testing::DevIdp>(qEnvironmentVariable(kProgramIssuer));
        plugins::UrlLauncher::setOpener([this](const QUrl &url) {
            QTimer::singleShot(0, this, [this, url] { browser->browse(url, email); });
            return true;
        });
        auth = startProgram(qEnvironmentVariable(kProgramFolder), qEnvironmentVariable(kProgramServers));
        if (!auth->currentUser())
            signInProgram(*auth);
        QVERIFY2(browser->failure().isEmpty(), qPrintable(browser->failure()));
        QVERIFY(wait(app::getUserInfo()));
        QCOMPARE(app::session().signedInUser->email, email);
    }

    void cleanupTestCase() { plugins::UrlLauncher::setOpener({}); }

    // She keeps a poem among her favourites and submits one with a recording from the submission
    // sheet.
    void submitPoem()
    {
        QVERIFY(wait(app::CloudFunctionsRepository::instance().saveUserFavouriteData(
            email, kPoemFavourites, QStringLiteral("a-favourite"))));
        QFile file(QDir(qEnvironmentVariable(kProgramFolder)).filePath(QStringLiteral("recording.mp3")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(recording());
        file.close();
        app::PoemSubmissionForm form;
        form.setFields(
            kPoemTitle, kPoemAuthor, {}, QStringLiteral("First line\nSecond line"), QStringLiteral("Alice"));
        form.chooseFile(QUrl::fromLocalFile(file.fileName()));
        wait(form.sendTask());
        QCOMPARE(form.sendState(), app::PoemSubmissionForm::SendState::Success);
    }

    // Approved, the poem is in her list; then she deletes her account from the about screen.
    void findPoemAndLeave()
    {
        app::PoemBloc poems;
        poems.add(app::PoemFetch {});
        QTRY_VERIFY_WITH_TIMEOUT(titles(poems.state()).contains(kPoemTitle), 10000);
        // Bob liked it on his computer.
        const app::PoemPtr poem = std::get<app::PoemSuccess>(poems.state()).poems.value(0);
        QCOMPARE(poem->title, kPoemTitle);
        QCOMPARE(poem->likes, qint64(1));
        QVERIFY(!poem->haveILikedThisPoem.value_or(false));
        app::AboutState about;
        QVERIFY(wait(about.deleteUserAccountAsync()));
        QVERIFY(!auth->currentUser());
    }
};

class CommunityServerTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    std::unique_ptr<testing::DevIdp> idp;
    std::unique_ptr<testing::PostgresDatabase> database;
    std::unique_ptr<testing::CommunityServer> first;
    std::unique_ptr<testing::CommunityServer> second;
    std::unique_ptr<testing::PrivateBus> bus;
    QString signingInAs;

    QString programServers() const
    {
        return second->url().toString() + QStringLiteral(",") + first->url().toString();
    }

    // Bob's program (this process's default app), signed in as him.
    RemoteAuth *startBobsProgram()
    {
        RemoteAuth *auth = startProgram(dir.filePath(QStringLiteral("program")), programServers());
        const QString bob = QStringLiteral("bob@example.org");
        if (!auth->currentUser() || auth->currentUser()->email != bob) {
            signingInAs = bob;
            signInProgram(*auth);
        }
        return auth;
    }

    // One start of Alice's program, running one of its steps; false (with its output) when it failed.
    bool runSecondProgram(const QString &step)
    {
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kProgramFolder), dir.filePath(QStringLiteral("alice-program")));
        env.insert(QString::fromLatin1(kProgramServers), first->url().toString());
        env.insert(QString::fromLatin1(kProgramIssuer), idp->issuer());
        env.insert(QString::fromLatin1(kProgramEmail), QStringLiteral("alice@example.org"));
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(QCoreApplication::applicationFilePath(), { step });
        // This program's event loop keeps running meanwhile: its listeners follow what Alice does.
        const bool ended = QTest::qWaitFor([&] { return program.state() == QProcess::NotRunning; }, 120000);
        if (!ended)
            program.kill();
        program.waitForFinished(5000);
        const bool passed = ended && program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0;
        if (!passed)
            qWarning().noquote() << "Alice's program failed at" << step << ":\n"
                                 << QString::fromUtf8(program.readAll());
        return passed;
    }

    // Signs in through the program's own desktop sign-in, with the provider's login form filled in
    // by the scripted browser; the computer names the data folder when the user has several.
    Client signIn(const QList<QUrl> &addresses, const QString &email, const QString &computer = {})
    {
        Client client;
        client.email = email;
        client.connection = std::make_shared<RemoteConnection>(addresses);
        client.auth = std::make_unique<RemoteAuth>(
            client.connection, dir.filePath(computer.isEmpty() ? email : computer));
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
        // The program's session bus is a private one, set before anything reaches a bus.
        bus = std::make_unique<testing::PrivateBus>();
        if (bus->isRunning())
            qputenv("DBUS_SESSION_BUS_ADDRESS", bus->address().toUtf8());
        idp = std::make_unique<testing::DevIdp>();
        qputenv("NORVIND_GOOGLE_AUTH_ORIGIN", idp->issuer().toUtf8());
        qputenv("NORVIND_GOOGLE_TOKEN_ORIGIN", idp->issuer().toUtf8());
        plugins::UrlLauncher::setOpener([this](const QUrl &url) {
            QTimer::singleShot(0, this, [this, url] { idp->browse(url, signingInAs); });
            return true;
        });
        database = testing::PostgresDatabase::create();
        const testing::CommunityServerOptions options { database->conninfo(),
            dir.filePath(QStringLiteral("signing.pem")),
            testing::CommunityServer::localProvider(idp->issuer()), {} };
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
        Client alice = signIn({ first->url() }, QStringLiteral("alice@example.org"));
        Client bob = signIn({ second->url(), first->url() }, QStringLiteral("bob@example.org"));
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
        Client alice = signIn({ first->url() }, QStringLiteral("alice@example.org"));
        Client bob = signIn({ second->url(), first->url() }, QStringLiteral("bob@example.org"));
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
        QCOMPARE(bob.connection->currentAddress(), first->url());
        wait(alice.db.collection(kPosts).add(post(alice, QStringLiteral("after"))));
        QTRY_COMPARE_WITH_TIMEOUT(posts.value(0), QStringLiteral("after"), 10000);
        QVERIFY(failure.isEmpty());
        // Reads go to the living instance too.
        QCOMPARE(wait(bob.db.collection(kPosts).count()), 3);
        second->restart();
    }

    // A user has the forum open on two computers, one at each instance. A new role, or the role
    // taken away, revokes the user's tokens there: each program renews its own and listens again as
    // the renewed user, so the forum goes on with no error shown, and the list only administrators
    // read opens, or ends. The account deleted on a third computer, both renewals are refused: the
    // sessions end, and their forums with them.
    void aRoleChangeIsRenewedUnseenAndADeletionEndsTheSession_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("email");
        QTest::newRow("a new role") << "grant"
                                    << "dana@example.org";
        QTest::newRow("the role taken away") << "remove"
                                             << "emil@example.org";
        QTest::newRow("the account deleted") << "delete"
                                             << "fatima@example.org";
    }
    void aRoleChangeIsRenewedUnseenAndADeletionEndsTheSession()
    {
        QFETCH(QString, change);
        QFETCH(QString, email);
        // The way from a revocation to a renewed listener: the database's notice, the instance, the
        // program's renewal and its listeners again. Seconds on a quiet machine, more on a busy one.
        constexpr int kRenewal = 30000;
        const auto setClaims = [&](const QStringList &claims) {
            return QProcess::execute(qEnvironmentVariable("NORVIND_SET_CLAIMS_BINARY"),
                QStringList {
                    QStringLiteral("--database"), database->conninfo(), QStringLiteral("--email"), email }
                    + claims);
        };
        const QStringList admin { QStringLiteral("--claim"), QStringLiteral("role=admin") };
        Client alice = signIn({ first->url() }, QStringLiteral("alice@example.org"));
        Client elsewhere = signIn({ first->url() }, email, email + QStringLiteral("-elsewhere"));
        if (change == QLatin1String("remove"))
            QCOMPARE(setClaims(admin), 0);
        Client atFirst = signIn({ first->url() }, email, email + QStringLiteral("-first"));
        Client atSecond = signIn({ second->url() }, email, email + QStringLiteral("-second"));

        struct Screen {
            Client *computer = nullptr;
            QStringList posts;
            QStringList errors;
            ListenerRegistration forum;
            bool cleaningsShown = false; // the administrators' list
            QStringList cleaningErrors;
            ListenerRegistration cleanings;
            bool sessionEnded = false;
        };
        std::array<Screen, 2> screens;
        screens[0].computer = &atFirst;
        screens[1].computer = &atSecond;
        const auto openCleanings = [this](Screen &screen) {
            screen.cleanings
                = screen.computer->db.collection(QStringLiteral("cleanings"))
                      .addSnapshotListener(
                          this, [&screen](const QuerySnapshot &) { screen.cleaningsShown = true; },
                          [&screen](const FirebaseException &e) { screen.cleaningErrors.append(e.code()); });
        };
        for (Screen &screen : screens) {
            screen.computer->auth->setSessionEndedHandler([&screen] { screen.sessionEnded = true; });
            screen.forum = screen.computer->db.collection(kPosts)
                               .orderBy(QStringLiteral("createdAt"), true)
                               .addSnapshotListener(
                                   this, [&screen](const QuerySnapshot &s) { screen.posts = contents(s); },
                                   [&screen](const FirebaseException &e) { screen.errors.append(e.code()); });
            if (change == QLatin1String("remove")) {
                openCleanings(screen);
                QTRY_VERIFY_WITH_TIMEOUT(screen.cleaningsShown, kRenewal);
            }
        }
        const auto reachesBoth = [&](const QString &content) {
            wait(alice.db.collection(kPosts).add(post(alice, content)));
            for (const Screen &screen : screens)
                if (!QTest::qWaitFor([&] { return screen.posts.value(0) == content; }, kRenewal))
                    return false;
            return true;
        };
        QVERIFY(reachesBoth(QStringLiteral("before ") + change));

        if (change == QLatin1String("delete")) {
            wait(elsewhere.auth->deleteUser());
            for (const Screen &screen : screens) {
                QTRY_VERIFY_WITH_TIMEOUT(screen.sessionEnded, kRenewal);
                QVERIFY(!screen.computer->auth->currentUser());
                QTRY_COMPARE_WITH_TIMEOUT(
                    screen.errors, QStringList { QStringLiteral("permission-denied") }, kRenewal);
            }
            return;
        }
        QCOMPARE(setClaims(change == QLatin1String("grant")
                         ? admin
                         : QStringList { QStringLiteral("--unset"), QStringLiteral("role") }),
            0);
        const auto role = [](const Client &client) {
            const std::optional<CallerIdentity> caller = client.auth->currentCaller();
            return caller ? caller->claims.value(QStringLiteral("role")).toString()
                          : QStringLiteral("(none)");
        };
        for (Screen &screen : screens) {
            QTRY_COMPARE_WITH_TIMEOUT(role(*screen.computer),
                change == QLatin1String("grant") ? QStringLiteral("admin") : QString(), kRenewal);
            if (change == QLatin1String("grant"))
                openCleanings(screen);
        }
        QVERIFY(reachesBoth(QStringLiteral("after ") + change));
        for (const Screen &screen : screens) {
            QCOMPARE(screen.errors, QStringList());
            QVERIFY(!screen.sessionEnded);
            if (change == QLatin1String("grant")) {
                QTRY_VERIFY_WITH_TIMEOUT(screen.cleaningsShown, kRenewal);
                QCOMPARE(screen.cleaningErrors, QStringList());
            } else {
                QTRY_COMPARE_WITH_TIMEOUT(
                    screen.cleaningErrors, QStringList { QStringLiteral("permission-denied") }, kRenewal);
            }
        }
    }

    // The default app of the process is set up once: from here on it is Bob's program.
    void forumScreenShowsAnotherComputersPost()
    {
        Client alice = signIn({ first->url() }, QStringLiteral("alice@example.org"));
        const DocumentReference written
            = wait(alice.db.collection(kPosts).add(post(alice, QStringLiteral("From another computer"))));

        startBobsProgram();
        QVERIFY(FirebaseApp::instance()->remote());
        QVERIFY(wait(app::getUserInfo()));

        app::ForumScreenController forum;
        app::LivePagedList *posts = forum.posts();
        QTRY_COMPARE_WITH_TIMEOUT(posts->status(), app::LivePagedList::Status::Ready, 15000);
        QStringList ids;
        for (int row = 0; row < posts->rowCount(); ++row)
            ids.append(posts->documentId(row));
        QVERIFY2(ids.contains(written.id()), qPrintable(ids.join(QLatin1Char(' '))));

        // Bob liked the post on another computer; on this one the heart is empty (the flag is the
        // device's), and a tap shows the server's count, once, with the heart filled.
        Client bobElsewhere = signIn({ first->url() }, QStringLiteral("bob@example.org"));
        wait(callRemote(bobElsewhere.connection, QStringLiteral("europe-central2"),
            QStringLiteral("onIncrementPostLikes"), {},
            QVariantMap { { QStringLiteral("postId"), written.id() } }));
        const auto serverLikes = [&] {
            return wait(alice.db.doc(written.path()).get()).get(QStringLiteral("likes")).toLongLong();
        };
        QCOMPARE(serverLikes(), 1);
        app::PostLikeController like;
        like.start(written.id(), serverLikes());
        QVERIFY(!like.liked());
        like.toggleLikePost();
        wait(like.lastWrite());
        QVERIFY(like.liked());
        QCOMPARE(like.likeCount(), 1);
        QCOMPARE(serverLikes(), 1);
    }

    void poemTravelsBetweenTwoPrograms()
    {
        QVERIFY2(bus->isRunning(), "dbus-daemon did not start (tools/setup.sh installs it)");
        testing::NotificationServer desktop(bus->connect(QStringLiteral("desktop")));
        QVERIFY(desktop.start());

        // Bob is made an administrator the one way there is; his renewed token carries the role.
        RemoteAuth *auth = startBobsProgram();
        const QString bob = QStringLiteral("bob@example.org");
        QCOMPARE(QProcess::execute(qEnvironmentVariable("NORVIND_SET_CLAIMS_BINARY"),
                     { QStringLiteral("--database"), database->conninfo(), QStringLiteral("--email"), bob,
                         QStringLiteral("--claim"), QStringLiteral("role=admin") }),
            0);
        wait(auth->getIdTokenResult(true));
        QVERIFY(wait(app::getUserInfo()));
        QVERIFY(app::session().isAdmin);

        // His shell shows foreground messages; the settings' switch follows new poems.
        app::ForegroundMessages shell;
        QVERIFY(wait(app::requestPermission(true, app::newPoem)));
        const auto server
            = std::dynamic_pointer_cast<RemoteFirestore>(FirebaseFirestore::instance().backend());
        QVERIFY(server);
        QTRY_VERIFY_WITH_TIMEOUT(server->channel().topicTimes().value(kNewPoemTopic).from, 10000);
        QVERIFY(wait(app::CloudFunctionsRepository::instance().saveUserFavouriteData(
            bob, kPoemFavourites, QStringLiteral("bobs-favourite"))));

        QVERIFY(runSecondProgram(QStringLiteral("submitPoem")));

        // The moderation panel shows Alice's submission live; Bob accepts it.
        app::ModerationQueue queue;
        queue.start();
        app::LivePagedList *waiting = queue.list();
        QTRY_COMPARE_WITH_TIMEOUT(waiting->rowCount(), 1, 15000);
        QVERIFY(wait(queue.deciding(waiting->documentId(0), true)));
        QTRY_COMPARE_WITH_TIMEOUT(waiting->rowCount(), 0, 10000);

        // The new poem's announcement is a desktop notification on Bob's computer.
        QTRY_COMPARE_WITH_TIMEOUT(desktop.shown.size(), 1, 15000);
        QCOMPARE(desktop.shown[0].summary, kPoemTitle);
        QCOMPARE(desktop.shown[0].body, kPoemAuthor);

        // A cleaning pair Bob proposed is accepted (here by himself, the administrator): the word he
        // was promised reaches his desktop, on the topic of his own devices his signed-in program
        // follows.
        QTRY_VERIFY_WITH_TIMEOUT(server->channel().topicTimes().value(firebase::userTopic(bob)).from, 10000);
        QVERIFY(wait(app::FirestoreRepository::instance().setNewClean(
            QStringLiteral("спасибо"), QStringLiteral("баркалла"))));
        const FirebaseFirestore adminView
            = FirestoreAccess::store(openPostgresStore(database->conninfo()), false).admin();
        const QList<DocumentSnapshot> proposed
            = wait(adminView.collection(QStringLiteral("cleanings")).get()).docs();
        QCOMPARE(proposed.size(), 1);
        QVERIFY(wait(app::FirestoreRepository::instance().setCleanReviewed(proposed[0].id())));
        QTRY_COMPARE_WITH_TIMEOUT(desktop.shown.size(), 2, 15000);
        QCOMPARE(desktop.shown[1].summary, QString::fromUtf8("\u2713 спасибо"));
        QCOMPARE(desktop.shown[1].body, QStringLiteral("баркалла"));

        // His poem list has it, and its recording plays from his cache, downloaded by its link.
        app::PoemBloc poems;
        poems.add(app::PoemFetch {});
        QTRY_VERIFY_WITH_TIMEOUT(titles(poems.state()).contains(kPoemTitle), 10000);
        const app::PoemPtr poem = std::get<app::PoemSuccess>(poems.state()).poems.value(0);
        QCOMPARE(poem->title, kPoemTitle);
        QVERIFY(poem->mediaLink);
        auto sound = std::make_shared<testing::FakeAudioChannel>();
        const app::RecordingCache cache(dir.filePath(QStringLiteral("bob-recordings")));
        app::PoemPlayer player(sound, cache);
        player.setLink(*poem->mediaLink);
        wait(player.playTask());
        QCOMPARE(player.playerState(), app::PoemPlayer::PlayerState::Playing);
        const QList<QVariantMap> loads = sound->argumentsOf(QStringLiteral("setSourceUrl"));
        QCOMPARE(loads.size(), 1);
        QCOMPARE(loads[0].value(QStringLiteral("url")).toString(), cache.pathFor(*poem->mediaLink));
        QFile played(cache.pathFor(*poem->mediaLink));
        QVERIFY(played.open(QIODevice::ReadOnly));
        QVERIFY(played.readAll() == recording());

        // The instance that stored the recording (Alice's) is stopped: a program with an empty cache
        // fetches the same link from the other instance.
        QCOMPARE(QUrl(*poem->mediaLink).port(), first->url().port());
        first->kill();
        auto otherSound = std::make_shared<testing::FakeAudioChannel>();
        const app::RecordingCache emptyCache(dir.filePath(QStringLiteral("bob-recordings-later")));
        app::PoemPlayer later(otherSound, emptyCache);
        later.setLink(*poem->mediaLink);
        wait(later.playTask());
        QCOMPARE(later.playerState(), app::PoemPlayer::PlayerState::Playing);
        QFile fetched(emptyCache.pathFor(*poem->mediaLink));
        QVERIFY(fetched.open(QIODevice::ReadOnly));
        QVERIFY(fetched.readAll() == recording());
        first->restart();

        // Bob likes the poem: Alice's program shows its count with her heart empty.
        app::PoemLikes::instance().onLikeButtonTapped(poem, false);
        const FirebaseFirestore stored
            = FirestoreAccess::store(openPostgresStore(database->conninfo()), false).admin();
        QTRY_COMPARE_WITH_TIMEOUT(
            wait(stored.doc(QStringLiteral("poems/") + poem->documentReference.id()).get())
                .get(QStringLiteral("likes"))
                .toLongLong(),
            qint64(1), 10000);

        QVERIFY(runSecondProgram(QStringLiteral("findPoemAndLeave")));

        // On the server: Alice's user document and favourites are gone, Bob's are there.
        const QString alice = QStringLiteral("users/alice@example.org");
        QVERIFY(!wait(stored.doc(alice).get()).exists());
        QCOMPARE(wait(stored.collection(alice + QStringLiteral("/favourites")).get()).size(), 0);
        QVERIFY(wait(stored.doc(QStringLiteral("users/") + bob).get()).exists());
        QVERIFY(wait(stored.collection(QStringLiteral("users/") + bob + QStringLiteral("/favourites")).get())
                    .size()
            > 0);
        app::session().signedInUser.reset();
    }
};

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QTEST_SET_MAIN_SOURCE_PATH
    if (qEnvironmentVariableIsSet(kProgramFolder)) {
        SecondProgram program;
        return QTest::qExec(&program, argc, argv);
    }
    CommunityServerTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "community_server_test.moc"
