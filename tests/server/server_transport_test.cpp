// norvind-server against clients that do not play along: bodies over the limit, requests that never
// end, idle and silent connections, many connections from one address, WebSockets that never read,
// answer pings with another payload or send frames unmasked, pipelined requests, downloads nobody
// reads, a reverse proxy's X-Forwarded-For, and a signing key gone missing.
#include "server_harness.h"
#include "test_identity_provider.h"

#include <support/postgres_fixture.h>
#include <token_signer.h>

#include <QFile>
#include <QJsonDocument>
#include <QTest>

#include <sys/resource.h>

using namespace norvind;
using namespace norvind::testing;

namespace {

const QString kPosts = QStringLiteral("questions/chechen/hattarsh");

QJsonObject postWrite(const QString &id, const QString &email, const QString &content)
{
    return { { "kind", "create" }, { "path", kPosts + '/' + id },
        { "data",
            QJsonObject { { "author", "Unknown" },
                { "createdAt", QJsonObject { { "$sv", "serverTimestamp" } } }, { "content", content },
                { "nbComments", 0 }, { "language", "chechen" }, { "authorEmail", email },
                { "token", QJsonValue::Null }, { "likes", 0 } } } };
}

// A process's figure from /proc/<pid>/<file> (the first number on the line that starts with key).
qint64 procFigure(qint64 pid, const char *file, const QByteArray &key)
{
    QFile in(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(file)));
    if (!in.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : in.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).simplified().split(' ').value(0).toLongLong();
    return -1;
}

QByteArray request(const QByteArray &method, const QByteArray &path, const QByteArrayList &headers,
    const QByteArray &body = {})
{
    QByteArray out = method + ' ' + path + " HTTP/1.1\r\nHost: x\r\n";
    for (const QByteArray &header : headers)
        out += header + "\r\n";
    return out + "\r\n" + body;
}

} // namespace

class ServerTransportTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    std::unique_ptr<PostgresDatabase> database;
    std::unique_ptr<TestIdentityProvider> google;
    std::unique_ptr<CommunityServer> server;
    HttpClient http;
    SignedInUser alice;

    QString keyFile() const { return dir.filePath(QStringLiteral("signing-key.pem")); }
    std::unique_ptr<CommunityServer> startInstance(const QStringList &extra, const QString &key = {})
    {
        return std::make_unique<CommunityServer>(CommunityServerOptions {
            database->conninfo(), key.isEmpty() ? keyFile() : key, issuerArguments(*google), extra });
    }
    // Waits until the instance's log holds the text (what it logged before included).
    static bool logged(CommunityServer &instance, QByteArray &log, const QByteArray &text)
    {
        return QTest::qWaitFor(
            [&] {
                log += instance.output();
                return log.contains(text);
            },
            20000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        database = PostgresDatabase::create();
        google = std::make_unique<TestIdentityProvider>();
        // The first start makes the key: the database has no user yet.
        server = startInstance({});
        QVERIFY(QFile::exists(keyFile()));
        alice = signIn(
            http, server->url(), *google, QStringLiteral("g-alice"), QStringLiteral("alice@example.org"));
    }

    void aBodyOverTheLimitIsRefusedAtOnce_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<int>("status");
        const QByteArray bearer = "Authorization: Bearer " + alice.idToken.toUtf8();
        QTest::newRow("a write over 1 MiB") << request("POST", "/v1/documents/write",
            { bearer, "Content-Type: application/json", "Content-Length: 1048577" })
                                            << 413;
        QTest::newRow("an upload just over 10 MiB")
            << request("PUT", "/v1/storage/o/poems/big.m4a", { bearer, "Content-Length: 10555760" }) << 413;
        QTest::newRow("a length of a terabyte")
            << request("POST", "/v1/documents/query", { "Content-Length: 1000000000000" }) << 413;
        QTest::newRow("an upload without a length")
            << request("PUT", "/v1/storage/o/poems/big.m4a", { bearer }) << 411;
        QTest::newRow("a body in chunks")
            << request("POST", "/v1/documents/get", { "Transfer-Encoding: chunked" }) << 411;
    }

    // Answered before any of the body is sent, and the connection closed.
    void aBodyOverTheLimitIsRefusedAtOnce()
    {
        QFETCH(QByteArray, head);
        QFETCH(int, status);
        RawConnection connection(server->url());
        connection.write(head);
        const HttpAnswer answer = connection.readAnswer();
        QCOMPARE(answer.status, status);
        QCOMPARE(answer.errorCode(), QStringLiteral("invalid-argument"));
        QVERIFY(connection.waitClosed());
    }

    void anUploadOverTheLimitIsAnswered413()
    {
        const HttpAnswer answer = http.send("PUT",
            server->url().resolved(QUrl("/v1/storage/o/poems/huge.m4a")), QByteArray(11 * 1024 * 1024, 'x'),
            { { "Authorization", "Bearer " + alice.idToken.toUtf8() } });
        QCOMPARE(answer.status, 413);
        QCOMPARE(http.post(server->url(), "/v1/storage/url", { { "path", "poems/huge.m4a" } }, alice.idToken)
                     .errorCode(),
            QStringLiteral("object-not-found"));
    }

    void aConnectionThatStallsIsClosed_data()
    {
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<int>("status"); // the answer before the close; 0: none
        QTest::newRow("nothing") << QByteArray() << 0;
        QTest::newRow("half a request line") << QByteArray("POST /v1/docu") << 408;
        QTest::newRow("headers without their body")
            << request("POST", "/v1/documents/get", { "Content-Length: 100" }, "{\"pa") << 408;
        QTest::newRow("idle after an answer") << request("GET", "/v1/health", {}) << 200;
    }

    void aConnectionThatStallsIsClosed()
    {
        QFETCH(QByteArray, sent);
        QFETCH(int, status);
        const auto quick
            = startInstance({ "--header-timeout", "0.3", "--body-timeout", "0.3", "--idle-timeout", "0.3" });
        RawConnection connection(quick->url());
        if (!sent.isEmpty())
            connection.write(sent);
        if (status != 0)
            QCOMPARE(connection.readAnswer().status, status);
        QVERIFY(connection.waitClosed());
    }

    // A WebSocket must say who it is or what it listens to soon after it opens.
    void aSilentWebSocketIsClosed()
    {
        const auto quick = startInstance({ "--websocket-identify-timeout", "1" });
        RawConnection silent(quick->url());
        RawConnection speaking(quick->url());
        QVERIFY(silent.upgrade());
        QVERIFY(speaking.upgrade());
        speaking.sendJson({ { "type", "auth" } });
        const auto closing = silent.readFrame();
        QVERIFY(closing);
        QCOMPARE(RawConnection::closeCode(*closing), 1008);
        QVERIFY(silent.waitClosed());
        QCOMPARE(speaking.socket().state(), QAbstractSocket::ConnectedState);
    }

    void connectionsAreCappedPerAddressAndInAll_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("status");
        QTest::newRow("per address") << QStringList { "--max-connections-per-address", "3" } << 429;
        QTest::newRow("in all") << QStringList { "--max-connections", "3" } << 503;
    }

    void connectionsAreCappedPerAddressAndInAll()
    {
        QFETCH(QStringList, options);
        QFETCH(int, status);
        const auto capped = startInstance(options);
        std::vector<std::unique_ptr<RawConnection>> open;
        for (int i = 0; i < 3; ++i) {
            open.push_back(std::make_unique<RawConnection>(capped->url()));
            open.back()->write(request("GET", "/v1/health", {}));
            QCOMPARE(open.back()->readAnswer().status, 200);
        }
        RawConnection refused(capped->url());
        QCOMPARE(refused.readAnswer().status, status);
        QVERIFY(refused.waitClosed());
        // A closed connection gives its place back.
        open.pop_back();
        QTRY_COMPARE_WITH_TIMEOUT(
            http.send("GET", capped->url().resolved(QUrl("/v1/health")), {}).status, 200, 10000);
    }

    void theDescriptorLimitIsRaisedToItsHardLimit()
    {
        rlimit own {};
        QCOMPARE(::getrlimit(RLIMIT_NOFILE, &own), 0);
        rlimit lowered = own;
        lowered.rlim_cur = qMin<rlim_t>(own.rlim_max, 512);
        QCOMPARE(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
        std::unique_ptr<CommunityServer> started;
        try {
            started = startInstance({});
        } catch (...) { }
        QCOMPARE(::setrlimit(RLIMIT_NOFILE, &own), 0);
        QVERIFY(started);
        QCOMPARE(procFigure(started->processId(), "limits", "Max open files"), qint64(own.rlim_max));
    }

    void pipelinedRequestsAreAnsweredInOrder()
    {
        RawConnection connection(server->url());
        const QByteArray query = QJsonDocument(
            QJsonObject { { "query", QJsonObject { { "collection", kPosts }, { "limit", 5 } } } })
                                     .toJson(QJsonDocument::Compact);
        connection.write(request("POST", "/v1/documents/query",
                             { "Authorization: Bearer " + alice.idToken.toUtf8(),
                                 "Content-Length: " + QByteArray::number(query.size()) },
                             query)
            + request("GET", "/v1/health", {}));
        const HttpAnswer first = connection.readAnswer();
        const HttpAnswer second = connection.readAnswer();
        QCOMPARE(first.status, 200);
        QVERIFY2(first.json().contains("documents"), first.body.constData());
        QCOMPARE(second.status, 200);
        QCOMPARE(second.json(), QJsonObject());
    }

    // Behind a trusted proxy each client has its own rate, by the address the proxy names.
    void aTrustedProxyNamesTheClient()
    {
        const auto behind = startInstance({ "--rate-limit", "1", "--trusted-proxy", "10.9.9.9,127.0.0.1" });
        const auto refresh = [&](const QByteArray &forwarded) {
            return http.send("POST", behind->url().resolved(QUrl("/v1/auth/refresh")),
                "{\"refreshToken\":\"x\"}",
                { { "Content-Type", "application/json" }, { "X-Forwarded-For", forwarded } });
        };
        int refused = 0;
        for (int i = 0; i < 30 && refused == 0; ++i)
            refused += refresh("203.0.113.7").status == 429 ? 1 : 0;
        QCOMPARE(refused, 1);
        // The leftmost address is the client's own word: the rightmost untrusted one counts.
        QCOMPARE(refresh("198.51.100.1, 203.0.113.7").status, 429);
        QCOMPARE(refresh("203.0.113.7, 203.0.113.8").errorCode(), QStringLiteral("user-token-expired"));
        QCOMPARE(refresh("203.0.113.8, 10.9.9.9").errorCode(), QStringLiteral("user-token-expired"));
    }

    void downloadsNobodyReadsHoldLittleMemory()
    {
        QByteArray object(10 * 1024 * 1024, Qt::Uninitialized);
        for (qsizetype i = 0; i < object.size(); ++i)
            object[i] = char(i * 13 % 251);
        QCOMPARE(http.send("PUT", server->url().resolved(QUrl("/v1/storage/o/poems/long.m4a")), object,
                         { { "Authorization", "Bearer " + alice.idToken.toUtf8() } })
                     .status,
            200);
        const QUrl link(
            http.post(server->url(), "/v1/storage/url", { { "path", "poems/long.m4a" } }, alice.idToken)
                .json()
                .value("url")
                .toString());
        const qint64 before = procFigure(server->processId(), "status", "VmRSS:");
        QVERIFY(before > 0);
        std::vector<std::unique_ptr<RawConnection>> readers;
        for (int i = 0; i < 20; ++i) {
            readers.push_back(std::make_unique<RawConnection>(server->url()));
            readers.back()->setReading(false);
            readers.back()->write(
                request("GET", link.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority), {}));
        }
        // Each has its answer started.
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(readers.begin(), readers.end(),
                                     [](const auto &r) { return r->socket().bytesAvailable() > 0; }),
            20000);
        const qint64 grown = procFigure(server->processId(), "status", "VmRSS:") - before;
        // 200 MB if each were held whole; a window of each is.
        QVERIFY2(grown < 80 * 1024, qPrintable(QStringLiteral("%1 kB").arg(grown)));
        // And the bytes are all there for a reader that reads.
        readers.front()->setReading(true);
        const HttpAnswer whole = readers.front()->readAnswer(30000);
        QCOMPARE(whole.status, 200);
        QVERIFY(whole.body == object);
    }

    void aWebSocketWhoseClientDoesNotReadIsClosed()
    {
        const QString content(10000, QLatin1Char('w'));
        for (int i = 0; i < 40; ++i)
            QCOMPARE(http.post(server->url(), "/v1/documents/write",
                             postWrite(QStringLiteral("big%1").arg(i), alice.email, content), alice.idToken)
                         .status,
                200);
        QByteArray log;
        const auto bounded = startInstance({ "--websocket-queue-bytes", "65536" });
        RawConnection connection(bounded->url());
        QVERIFY(connection.upgrade());
        connection.setReading(false);
        connection.sendJson({ { "type", "auth" }, { "token", alice.idToken } });
        // 100 listeners of a page of 400 kB: 40 MB to send.
        const QJsonObject page { { "collection", kPosts }, { "limit", 40 } };
        for (int id = 1; id <= 100; ++id)
            connection.sendJson({ { "type", "listen" }, { "id", id }, { "query", page } });
        QVERIFY(logged(*bounded, log, "bytes it has not taken"));
        connection.setReading(true);
        std::optional<RawConnection::Frame> last;
        while (const auto frame = connection.readFrame())
            last = frame;
        QVERIFY(last);
        QCOMPARE(RawConnection::closeCode(*last), 1008);
        QVERIFY(connection.waitClosed());
        QVERIFY2(
            connection.received() < 16 * 1024 * 1024, qPrintable(QString::number(connection.received())));
    }

    // A client that reads more slowly than the changes come is sent each listener's newest snapshot
    // once it reads on, not every one in between, and stays connected.
    void aSlowClientGetsTheNewestSnapshotNotABacklog()
    {
        const QString content(10000, QLatin1Char('n'));
        for (int i = 0; i < 40; ++i)
            QCOMPARE(
                http.post(server->url(), "/v1/documents/write",
                        postWrite(QStringLiteral("newest%1").arg(i), alice.email, content), alice.idToken)
                    .status,
                200);
        // A page of 400 kB, listened to by a client that reads and by one that reads nothing until
        // the page has changed 30 times: 12 MB of snapshots, three times what the system holds for
        // a connection (and under the instance's bound of untaken messages).
        const auto roomy = startInstance({ "--websocket-queue-bytes", "67108864" });
        const QJsonObject page { { "collection", kPosts },
            { "order", QJsonObject { { "field", "createdAt" }, { "descending", true } } }, { "limit", 40 } };
        const auto holds = [](const QJsonObject &message, const QString &id) {
            return message.value("type") == "snapshot"
                && QJsonDocument(message.value("documents").toArray())
                       .toJson()
                       .contains("/" + id.toUtf8() + '"');
        };
        const auto listen = [&](auto &client) {
            client.sendJson({ { "type", "auth" }, { "token", alice.idToken } });
            client.sendJson({ { "type", "listen" }, { "id", 1 }, { "query", page } });
        };
        ListenClient reader(roomy->url());
        RawConnection slow(roomy->url());
        QVERIFY(slow.upgrade());
        slow.setReading(false);
        listen(reader);
        listen(slow);
        QVERIFY(reader.waitFor([&](const QJsonObject &m) { return holds(m, "newest39"); }));
        constexpr int kChanges = 30;
        for (int i = 0; i < kChanges; ++i) {
            const QString id = QStringLiteral("change%1").arg(i);
            QCOMPARE(http.post(roomy->url(), "/v1/documents/write", postWrite(id, alice.email, content),
                             alice.idToken)
                         .status,
                200);
            // Both listeners of the page have been handed the page with it.
            QVERIFY(reader.waitFor([&](const QJsonObject &m) { return holds(m, id); }));
        }
        slow.setReading(true);
        const QString newest = QStringLiteral("change%1").arg(kChanges - 1);
        int snapshots = 0;
        bool caughtUp = false;
        while (const auto frame = slow.readFrame()) {
            if (frame->opcode != 0x1)
                continue;
            ++snapshots;
            caughtUp = holds(QJsonDocument::fromJson(frame->payload).object(), newest);
            if (caughtUp)
                break;
        }
        QVERIFY(caughtUp);
        QVERIFY2(snapshots < kChanges / 2, qPrintable(QString::number(snapshots)));
        QVERIFY2(slow.received() < 8 * 1000 * 1000, qPrintable(QString::number(slow.received())));
        // Still connected: the next change comes as it happens.
        QCOMPARE(http.post(roomy->url(), "/v1/documents/write", postWrite("after", alice.email, content),
                         alice.idToken)
                     .status,
            200);
        const auto next = slow.readFrame();
        QVERIFY(next && holds(QJsonDocument::fromJson(next->payload).object(), "after"));
    }

    void onlyAnAnswerToItsOwnPingKeepsAWebSocket_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("kept");
        QTest::newRow("its own payload") << "echo" << true;
        QTest::newRow("another payload, often") << "other" << false;
        QTest::newRow("no answer") << "none" << false;
    }

    void onlyAnAnswerToItsOwnPingKeepsAWebSocket()
    {
        QFETCH(QString, answer);
        QFETCH(bool, kept);
        const auto quick = startInstance({ "--websocket-ping-interval", "0.2" });
        RawConnection connection(quick->url());
        QVERIFY(connection.upgrade());
        connection.sendJson({ { "type", "auth" } });
        int pings = 0;
        while (pings < 5) {
            const auto frame = connection.readFrame();
            if (!frame || frame->opcode == 0x8)
                break;
            if (frame->opcode == 0x9) {
                ++pings;
                if (answer == QLatin1String("echo"))
                    connection.sendFrame(0xA, frame->payload);
            }
            if (answer == QLatin1String("other"))
                connection.sendFrame(0xA, "unsolicited");
        }
        if (kept) {
            QCOMPARE(pings, 5);
            QCOMPARE(connection.socket().state(), QAbstractSocket::ConnectedState);
        } else {
            QVERIFY(connection.waitClosed());
            QVERIFY(pings < 5);
        }
    }

    void anUnmaskedFrameClosesWithAProtocolError()
    {
        RawConnection connection(server->url());
        QVERIFY(connection.upgrade());
        connection.sendFrame(0x1, "{\"type\":\"auth\"}", false);
        const auto frame = connection.readFrame();
        QVERIFY(frame);
        QCOMPARE(RawConnection::closeCode(*frame), 1002);
        QVERIFY(connection.waitClosed());
    }

    // A new key where users hold tokens of the old one would refuse theirs: only when asked for.
    void aMissingKeyIsMadeOnlyWhenAskedForOnceUsersExist()
    {
        const QString lost = dir.filePath(QStringLiteral("lost-key.pem"));
        try {
            startInstance({}, lost);
            QFAIL("started without its key");
        } catch (const std::runtime_error &e) {
            QVERIFY2(QByteArray(e.what()).contains("--create-signing-key"), e.what());
        }
        QVERIFY(!QFile::exists(lost));
        const auto renewed = startInstance({ "--create-signing-key" }, lost);
        const auto key = server::TokenSigner::loadOrCreate(lost);
        QByteArray log;
        QVERIFY(logged(*renewed, log, key->keyId().toUtf8()));
    }

    void cleanupTestCase() { server.reset(); }
};

QTEST_MAIN(ServerTransportTest)
#include "server_transport_test.moc"
