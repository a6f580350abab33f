// PostgreSQL restarted under a running norvind-server: requests that need the database (identity and
// documents alike) answer "unavailable" while it is down and work again once it is back, without
// restarting the server.
// The test has a cluster of its own (tools/pg_cluster.sh), since it stops it.
#include "server_harness.h"
#include "test_identity_provider.h"

#include <QFile>
#include <QProcess>
#include <QTest>

#include <unistd.h>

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

    void cleanupTestCase() { QProcess::execute("bash", { script, "stop", cluster }); }
};

QTEST_MAIN(ServerDatabaseRestartTest)
#include "server_database_restart_test.moc"
