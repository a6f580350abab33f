// PostgreSQL restarted under a running norvind-server: requests that need the database (identity and
// documents alike) answer "unavailable" while it is down and work again once it is back, without
// restarting the server.
// The test has a cluster of its own (tools/pg_cluster.sh), since it stops it.
#include "server_harness.h"
#include "test_identity_provider.h"

#include <docstore/postgres/postgres_store.h>
#include <firebase/firestore_backend.h>
#include <support/wait_task.h>

#include <QFile>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QProcess>
#include <QSet>
#include <QTest>

#include <algorithm>
#include <functional>

#include <unistd.h>

using namespace norvind;
using namespace norvind::testing;

class ServerDatabaseRestartTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QString cluster;
    QString script;

    static QString runAsServerUser(const QString &program, const QStringList &args, int *exitCode)
    {
        QProcess p;
        if (geteuid() == 0)
            p.start(QStringLiteral("runuser"), QStringList { "-u", "postgres", "--", program } + args);
        else
            p.start(program, args);
        p.waitForFinished(60000);
        *exitCode = p.exitCode();
        return QString::fromUtf8(p.readAllStandardError());
    }
    static QString readFile(const QString &name)
    {
        QFile f(name);
        f.open(QIODevice::ReadOnly);
        return QString::fromUtf8(f.readAll()).trimmed();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        // The cluster's server runs as the unprivileged "postgres" user when the test runs as root.
        QFile::setPermissions(dir.path(),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther);
        cluster = dir.filePath("postgres");
        script = qEnvironmentVariable("NORVIND_SOURCE_DIR") + "/tools/pg_cluster.sh";
        QCOMPARE(QProcess::execute("bash", { script, "start", cluster, "-c", "fsync=off" }), 0);
    }

    void requestsAnswerUnavailableWhileTheDatabaseIsDown()
    {
        const QString conninfo = readFile(cluster + "/conninfo");
        const QString port = readFile(cluster + "/port");
        QCOMPARE(
            QProcess::execute("psql", { conninfo + " dbname=postgres", "-qc", "CREATE DATABASE restart" }),
            0);
        TestIdentityProvider google;
        CommunityServer server(CommunityServerOptions {
            conninfo + " dbname=restart", dir.filePath("key.pem"), issuerArguments(google), {} });
        HttpClient http;
        const SignedInUser user = signIn(http, server.url(), google, "g-erin", "erin@example.org");
        // Her user document, made by the sign-in hook in the same database.
        const QJsonObject userDocument { { "path", "users/erin@example.org" } };
        const auto readUser
            = [&] { return http.post(server.url(), "/v1/documents/get", userDocument, user.idToken); };
        QCOMPARE(readUser().status, 200);

        const QString bin = QStringLiteral("/usr/lib/postgresql/15/bin/pg_ctl");
        int code = 0;
        runAsServerUser(bin, { "stop", "-D", cluster + "/data", "-m", "fast", "-w" }, &code);
        QCOMPARE(code, 0);
        const HttpAnswer down
            = http.post(server.url(), "/v1/auth/refresh", { { "refreshToken", user.refreshToken } });
        QCOMPARE(down.status, 503);
        QCOMPARE(down.errorCode(), QStringLiteral("unavailable"));
        const HttpAnswer documentDown = readUser();
        QCOMPARE(documentDown.status, 503);
        QCOMPARE(documentDown.errorCode(), QStringLiteral("unavailable"));

        const QString options = "-c listen_addresses=127.0.0.1 -p " + port
            + " -c unix_socket_directories=" + cluster + "/socket";
        const QString log = runAsServerUser(bin,
            { "start", "-D", cluster + "/data", "-l", cluster + "/server.log", "-w", "-o", options }, &code);
        QVERIFY2(code == 0, qPrintable(log));
        const HttpAnswer up
            = http.post(server.url(), "/v1/auth/refresh", { { "refreshToken", user.refreshToken } });
        QCOMPARE(up.status, 200);
        // The document store reconnects on its own.
        QTRY_COMPARE_WITH_TIMEOUT(readUser().status, 200, 10000);
        QVERIFY(server.isRunning());
    }

    // PostgreSQL stopped while posts are being written, then started again: the first requests after
    // it are answered (no session the restart ended is used), and every post that was stored has the
    // effects of its triggers (its announcement, the forum's newest-question time), also those whose
    // triggers ran while the database was down.
    void everyTriggerTakesEffectAfterARestartUnderWrites()
    {
        const QString conninfo = readFile(cluster + "/conninfo") + " dbname=writes";
        const QString port = readFile(cluster + "/port");
        QCOMPARE(
            QProcess::execute("psql",
                { readFile(cluster + "/conninfo") + " dbname=postgres", "-qc", "CREATE DATABASE writes" }),
            0);
        TestIdentityProvider google;
        CommunityServer server(
            CommunityServerOptions { conninfo, dir.filePath("key.pem"), issuerArguments(google), {} });
        HttpClient http;
        const SignedInUser user = signIn(http, server.url(), google, "g-fred", "fred@example.org");

        QNetworkAccessManager network;
        int sent = 0;
        int stored = 0;
        int inFlight = 0;
        bool writing = true;
        std::function<void()> post = [&] {
            QNetworkRequest request(server.url().resolved(QUrl("/v1/documents/write")));
            request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
            request.setRawHeader("Authorization", "Bearer " + user.idToken.toUtf8());
            const QJsonObject write { { "kind", "create" },
                { "path", QStringLiteral("questions/chechen/hattarsh/q%1").arg(sent++) },
                { "data",
                    QJsonObject { { "author", "Unknown" },
                        { "createdAt", QJsonObject { { "$sv", "serverTimestamp" } } }, { "content", "?" },
                        { "nbComments", 0 }, { "language", "chechen" }, { "authorEmail", user.email },
                        { "token", QJsonValue::Null }, { "likes", 0 } } } };
            QNetworkReply *reply = network.post(request, QJsonDocument(write).toJson(QJsonDocument::Compact));
            ++inFlight;
            QObject::connect(reply, &QNetworkReply::finished, reply, [&, reply] {
                --inFlight;
                if (reply->error() == QNetworkReply::NoError)
                    ++stored;
                reply->deleteLater();
                if (writing)
                    post();
            });
        };
        for (int i = 0; i < 8; ++i)
            post();
        QTRY_VERIFY_WITH_TIMEOUT(stored >= 60, 60000);

        const QString bin = QStringLiteral("/usr/lib/postgresql/15/bin/pg_ctl");
        int code = 0;
        runAsServerUser(bin, { "stop", "-D", cluster + "/data", "-m", "fast", "-w" }, &code);
        QCOMPARE(code, 0);
        writing = false;
        QTRY_COMPARE_WITH_TIMEOUT(inFlight, 0, 30000);
        const QString options = "-c listen_addresses=127.0.0.1 -p " + port
            + " -c unix_socket_directories=" + cluster + "/socket";
        const QString log = runAsServerUser(bin,
            { "start", "-D", cluster + "/data", "-l", cluster + "/server.log", "-w", "-o", options }, &code);
        QVERIFY2(code == 0, qPrintable(log));

        // Read at once, side by side, on every session of the instance.
        QList<QNetworkReply *> reads;
        for (int i = 0; i < 24; ++i) {
            QNetworkRequest request(server.url().resolved(QUrl("/v1/documents/get")));
            request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
            request.setRawHeader("Authorization", "Bearer " + user.idToken.toUtf8());
            reads.append(network.post(request,
                QJsonDocument(QJsonObject { { "path", "users/" + user.email } })
                    .toJson(QJsonDocument::Compact)));
        }
        for (QNetworkReply *reply : std::as_const(reads)) {
            QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 30000);
            QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
            reply->deleteLater();
        }

        const firebase::FirebaseFirestore store
            = firebase::FirestoreAccess::store(docstore::openPostgresStore(conninfo), true);
        const auto missingEffects = [&] {
            const firebase::QuerySnapshot posts
                = wait(store.collection(QStringLiteral("questions/chechen/hattarsh")).get());
            QSet<QString> announced;
            const firebase::QuerySnapshot messages
                = wait(store.collection(QStringLiteral("__messages__")).get());
            for (const firebase::DocumentSnapshot &message : messages.docs())
                announced.insert(message.get("data").toMap().value("questionId").toString());
            QDateTime newest;
            QStringList missing;
            for (const firebase::DocumentSnapshot &doc : posts.docs()) {
                newest = std::max(newest, doc.get("createdAt").toDateTime());
                if (!announced.contains(doc.id()))
                    missing.append(doc.id());
            }
            const QDateTime stamp = wait(store.doc(QStringLiteral("lastlyAddedQuestions/chechen")).get())
                                        .get("timestamp")
                                        .toDateTime();
            if (stamp != newest)
                missing.append(QStringLiteral("the newest question's time"));
            if (posts.size() < stored)
                missing.append(QStringLiteral("acknowledged posts"));
            return missing;
        };
        QTRY_COMPARE_WITH_TIMEOUT(missingEffects(), QStringList(), 90000);
        QVERIFY(server.isRunning());
    }

    void cleanupTestCase() { QProcess::execute("bash", { script, "stop", cluster }); }
};

QTEST_MAIN(ServerDatabaseRestartTest)
#include "server_database_restart_test.moc"
