// norvind-server against clients that do not play along: heads framed to smuggle a request or
// breaking the rules of HTTP/1.1, bodies over the limit, requests that never end, idle and silent
// connections, many connections from one address, WebSockets that never read, answer pings with
// another payload or send frames unmasked, malformed WebSocket handshakes and close frames, pipelined
// requests, answers and downloads nobody reads, a reverse proxy's X-Forwarded-For, and a signing key
// gone missing.
#include "server_harness.h"
#include "test_identity_provider.h"

#include <http_transport.h>
#include <support/postgres_fixture.h>
#include <token_signer.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTest>
#include <QtEndian>

#include <sys/resource.h>

using namespace norvind;
using namespace norvind::testing;

namespace {

// The collection that every post in these tests is written to and queried from. postWrite builds
// its document paths from it, and so do the listener pages.
const QString kPosts = QStringLiteral("questions/chechen/hattarsh");

// Builds one "create" write for /v1/documents/write. The path is kPosts, a slash and the id. The
// data carries the given content and email, zero counters, and a createdAt given as the {"$sv":
// "serverTimestamp"} object instead of a literal time. The WebSocket tests use it to fill the
// collection with pages of about 400 kB: 40 posts of 10000 characters each.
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
    // For pid 1234 and file "status" this opens /proc/1234/status. It reads the whole file at
    // once, since these files are small.
    QFile in(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(file)));
    // Gives -1 when the file can't be opened, for example when the process has already ended.
    // Callers treat a non-positive figure as a failure.
    if (!in.open(QIODevice::ReadOnly))
        return -1;
    // Takes the first line that starts with key, so the key must be precise enough to match only
    // the wanted line.
    for (const QByteArray &line : in.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).simplified().split(' ').value(0).toLongLong();
    // Also -1 when no line starts with the key.
    return -1;
}

// Builds a well-formed HTTP/1.1 request: the request line, a fixed "Host: x", each given header on
// its own CRLF line, a blank line, then the body. It adds no Content-Length, so callers that send
// a body put one in the headers themselves.
QByteArray request(const QByteArray &method, const QByteArray &path, const QByteArrayList &headers,
    const QByteArray &body = {})
{
    QByteArray out = method + ' ' + path + " HTTP/1.1\r\nHost: x\r\n";
    for (const QByteArray &header : headers)
        out += header + "\r\n";
    // The blank CRLF ends the head and the body follows untouched. Any bytes past the declared
    // length are therefore read by the server as the start of the next request, which is how the
    // pipelining tests send several requests in one write.
    return out + "\r\n" + body;
}

// A head written line by line as given (no Host added), then the body.
QByteArray rawRequest(const QByteArrayList &lines, const QByteArray &body = {})
{
    // Joining with CRLF and then adding two more CRLFs ends the last line and then the head.
    // Nothing is checked, so a malformed line reaches the server exactly as written.
    return lines.join("\r\n") + "\r\n\r\n" + body;
}

// For the transport alone: every request is answered at once with an answer of `size` bytes that
// starts with the request's path; notes how much the connections had yet to send whenever a
// request was taken.
class LargeAnswers : public server::HttpHandler {
public:
    // size_ is the exact length of every reply body unless a path is longer. leftJustified pads
    // the path with '.' up to size_ and never cuts it.
    explicit LargeAnswers(qsizetype size)
        : size_(size)
    { }
    // Set by the test after the transport is built, because the transport takes the handler first.
    // waiting() dereferences it without a check, so no request may arrive before it is set.
    server::HttpTransport *transport = nullptr;
    // Counts the requests the transport has handed over. The window test compares it with the
    // number of requests sent.
    int taken = 0;
    // The largest waiting() seen at the moment a request was taken. It is sampled before that
    // request's own reply is queued, so it shows how much was still unsent when the transport
    // chose to read the next request.
    qint64 mostWaiting = 0;

    // Sums bytesToWrite over every QTcpSocket found among the transport's QObject children, which
    // by default includes grandchildren. That total is what the server has queued but not yet
    // handed to the system.
    qint64 waiting() const
    {
        qint64 bytes = 0;
        for (const QTcpSocket *socket : transport->findChildren<QTcpSocket *>())
            bytes += socket->bytesToWrite();
        return bytes;
    }
    qint64 bodyLimit(const server::HttpRequest &) const override { return 0; }
    // Answers inside handle itself, so the reply is queued before handle returns. For path
    // "/answer/3" and size 524288, the body is "/answer/3" followed by 524279 dots.
    void handle(server::HttpRequest request, std::function<void(server::HttpReply)> answer) override
    {
        ++taken;
        mostWaiting = qMax(mostWaiting, waiting());
        server::HttpReply reply;
        reply.contentType = "text/plain";
        reply.body = request.path.toUtf8().leftJustified(size_, '.');
        answer(std::move(reply));
    }
    // Every upgrade is refused: this handler serves plain HTTP only.
    bool acceptsWebSocket(const server::HttpRequest &) const override { return false; }
    void webSocket(server::WebSocket *, const server::HttpRequest &) override { }

private:
    qsizetype size_;
};

// A WebSocket upgrade of /v1/listen with these lines besides Host and Upgrade.
QByteArray upgrade(const QByteArrayList &headers, const QByteArray &line = "GET /v1/listen HTTP/1.1")
{
    // Unlike request(), the head ends with a blank line and never has a body.
    QByteArray out = line + "\r\nHost: x\r\nUpgrade: websocket\r\n";
    for (const QByteArray &header : headers)
        out += header + "\r\n";
    return out + "\r\n";
}

// The three lines a complete handshake needs besides what upgrade() adds. Rows leave one out or
// replace it.
const QByteArray kUpgrade = "Connection: Upgrade";
// A fixed key, so the expected Sec-WebSocket-Accept in the handshake rows is a constant. By RFC
// 6455 that value is the base64 of the SHA-1 of the key followed by the protocol's fixed GUID.
const QByteArray kKey = "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==";
const QByteArray kVersion = "Sec-WebSocket-Version: 13";

// A close frame's payload: the code as two bytes in network order, then the reason's raw bytes.
// For code 1000 the first two bytes are 0x03 0xE8. The reason is not checked, so rows can send
// invalid UTF-8.
QByteArray closePayload(quint16 code, const QByteArray &reason = {})
{
    // Uninitialized is enough here because qToBigEndian overwrites both bytes.
    QByteArray payload(2, Qt::Uninitialized);
    qToBigEndian<quint16>(code, payload.data());
    return payload + reason;
}

} // namespace

// Most tests share one instance, server, with alice signed in. Tests that need other options start
// their own instance on the same database and key file through startInstance. That instance lives
// only as long as the unique_ptr the test holds.
class ServerTransportTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    // Declared before server, so the instance is destroyed before the database it uses.
    std::unique_ptr<PostgresDatabase> database;
    std::unique_ptr<TestIdentityProvider> google;
    std::unique_ptr<CommunityServer> server;
    // One client shared by every test that talks plain HTTP through the harness rather than
    // through a RawConnection.
    HttpClient http;
    // Signed in once in initTestCase. Her token is also used against the instances that tests
    // start later, which share the key file.
    SignedInUser alice;

    // The default key path. Every instance started without an explicit key uses this same file, so
    // the tokens issued by the first instance stay valid on later ones.
    QString keyFile() const { return dir.filePath(QStringLiteral("signing-key.pem")); }
    // extra holds command-line options passed to the instance. An empty key means keyFile(). When
    // the instance fails to start, the constructor throws, as the missing-key test relies on.
    std::unique_ptr<CommunityServer> startInstance(const QStringList &extra, const QString &key = {})
    {
        return std::make_unique<CommunityServer>(CommunityServerOptions {
            database->conninfo(), key.isEmpty() ? keyFile() : key, issuerArguments(*google), extra });
    }
    // Stores the bytes at the object path as alice; the target of the object's download link, or
    // empty when it was not stored.
    QByteArray storedObject(const QString &path, const QByteArray &bytes)
    {
        // Uploads with PUT as alice. Any status but 200 gives an empty result, which every caller
        // checks with QVERIFY.
        if (http.send("PUT", server->url().resolved(QUrl("/v1/storage/o/" + path)), bytes,
                    { { "Authorization", "Bearer " + alice.idToken.toUtf8() } })
                .status
            != 200)
            return {};
        // Asks for the object's download link and keeps only its path and query, with scheme and
        // authority removed. The result can then go straight onto a RawConnection request line.
        return QUrl(http.post(server->url(), "/v1/storage/url", { { "path", path } }, alice.idToken)
                        .json()
                        .value("url")
                        .toString())
            .toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
    }
    // Waits until the instance's log holds the text (what it logged before included).
    static bool logged(CommunityServer &instance, QByteArray &log, const QByteArray &text)
    {
        // output() hands over only what is new since its last call, so log collects it across
        // calls. The caller's log can be passed again to keep searching the same text. It gives up
        // after 20 seconds.
        return QTest::qWaitFor(
            [&] {
                log += instance.output();
                return log.contains(text);
            },
            20000);
    }

private Q_SLOTS:
    // The order matters here: the database and the identity provider must exist before the first
    // instance starts. The key file can only be checked after that start.
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        database = PostgresDatabase::create();
        google = std::make_unique<TestIdentityProvider>();
        // The first start makes the key: the database has no user yet.
        server = startInstance({});
        QVERIFY(QFile::exists(keyFile()));
        // Signs in against the shared instance. Every later test that needs a user uses these
        // tokens.
        alice = signIn(
            http, server->url(), *google, QStringLiteral("g-alice"), QStringLiteral("alice@example.org"));
    }

    // Each row gives the bytes written in one go, the statuses expected in order, and whether the
    // server then closes the connection.
    void theHeadIsReadByTheRules_data()
    {
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<QList<int>>("statuses");
        QTest::addColumn<bool>("closes");
        // Read by its length, the body is a request of its own.
        const QByteArray smuggled = "GET /v1/smuggled HTTP/1.1\r\nHost: x\r\n\r\n";
        // The length that would make the smuggled request count as the body. By its text, smuggled
        // is 38 bytes long.
        const QByteArray length = QByteArray::number(smuggled.size());
        const QByteArray health = "GET /v1/health HTTP/1.1";
        // Each framed row is a health request whose body is always the smuggled request. If the
        // server trusted a length of 0, it would answer /v1/smuggled as a second request; if it
        // trusted the other length, it would swallow it. The 400-and-close rows show it does
        // neither.
        const auto framed = [&](const QByteArrayList &fields) {
            return rawRequest(QByteArrayList { health, "Host: x" } + fields, smuggled);
        };
        QTest::newRow("two lengths, none then some")
            << framed({ "Content-Length: 0", "Content-Length: " + length }) << QList<int> { 400 } << true;
        QTest::newRow("two lengths, some then none")
            << framed({ "Content-Length: " + length, "Content-Length: 0" }) << QList<int> { 400 } << true;
        QTest::newRow("one length twice")
            << framed({ "Content-Length: " + length, "Content-Length: " + length }) << QList<int> { 400 }
            << true;
        QTest::newRow("a list of one length")
            << framed({ "Content-Length: " + length + ", " + length }) << QList<int> { 400 } << true;
        // The explicit size 18 keeps the NUL byte: "Content-Length: 0" is 17 bytes, plus the NUL,
        // with the real length following after it.
        QTest::newRow("a length, NUL, another")
            << framed({ QByteArray("Content-Length: 0\0", 18) + length }) << QList<int> { 400 } << true;
        QTest::newRow("a signed length")
            << framed({ "Content-Length: +" + length }) << QList<int> { 400 } << true;
        // 0x26 is 38, the smuggled request's length, so a parser reading hexadecimal would take
        // the smuggled request as the body.
        QTest::newRow("a hexadecimal length")
            << framed({ "Content-Length: 0x26" }) << QList<int> { 400 } << true;
        QTest::newRow("a space before the colon")
            << framed({ "Content-Length : " + length }) << QList<int> { 400 } << true;
        // A body framed both as chunked and by a length, with an empty coding line in front. It is
        // refused outright.
        QTest::newRow("an empty Transfer-Encoding, then chunked, and a length")
            << framed({ "Transfer-Encoding:", "Transfer-Encoding: chunked", "Content-Length: 4" })
            << QList<int> { 400 } << true;
        // The two lines read together end in chunked, and a chunked body gets 411. The body-limit
        // test expects the same status for its chunked row.
        QTest::newRow("codings on two lines")
            << framed({ "Transfer-Encoding: gzip", "Transfer-Encoding: chunked" }) << QList<int> { 411 }
            << true;
        QTest::newRow("a space before a colon elsewhere")
            << rawRequest({ health, "Host : x" }) << QList<int> { 400 } << true;
        // Without CR before each LF the head is not read as one, and the request is refused.
        QTest::newRow("lines ended by LF alone")
            << QByteArray("GET /v1/health HTTP/1.1\nHost: x\n\n") << QList<int> { 400 } << true;
        QTest::newRow("a request line with two spaces")
            << rawRequest({ "GET  /v1/health HTTP/1.1", "Host: x" }) << QList<int> { 400 } << true;

        QTest::newRow("HTTP/1.1 without Host") << rawRequest({ health }) << QList<int> { 400 } << true;
        QTest::newRow("two Host lines")
            << rawRequest({ health, "Host: x", "Host: y" }) << QList<int> { 400 } << true;
        QTest::newRow("a Host with a space")
            << rawRequest({ health, "Host: a b" }) << QList<int> { 400 } << true;
        QTest::newRow("a Host with a path and user")
            << rawRequest({ health, "Host: x/y@z" }) << QList<int> { 400 } << true;
        // A bracketed IPv6 literal with a port is a valid Host, so the request is answered and the
        // connection is kept.
        QTest::newRow("a Host of an address and port")
            << rawRequest({ health, "Host: [::1]:8080" }) << QList<int> { 200 } << false;
        // HTTP/1.0 may omit Host. It is answered, and then its connection ends.
        QTest::newRow("HTTP/1.0 without Host")
            << rawRequest({ "GET /v1/health HTTP/1.0" }) << QList<int> { 200 } << true;
        // An absolute-form target naming this server is answered even though its Host line names
        // another. The connection stays open.
        QTest::newRow("an absolute-form target") << rawRequest(
            { "GET " + server->url().resolved(QUrl("/v1/health")).toEncoded() + " HTTP/1.1", "Host: other" })
                                                 << QList<int> { 200 } << false;
        QTest::newRow("an absolute-form target of another scheme")
            << rawRequest({ "GET ftp://x/v1/health HTTP/1.1", "Host: x" }) << QList<int> { 400 } << true;
        // An encoded slash is refused rather than decoded, because decoding it would change where
        // the path's segments are split.
        QTest::newRow("an encoded slash") << request("GET", "/v1%2Fhealth", {}) << QList<int> { 400 } << true;
        QTest::newRow("an encoded slash in a download link")
            << request("GET", "/v1/storage/download/poems%2flong.m4a?token=x", {}) << QList<int> { 400 }
            << true;
        // A close token on a second Connection line still counts. The second request in the same
        // write is never answered, so the only answer is the first 200.
        QTest::newRow("close in a second Connection line")
            << request("GET", "/v1/health", { "Connection: keep-alive", "Connection: close" })
                + request("GET", "/v1/health", {})
            << QList<int> { 200 } << true;
        QTest::newRow("close in a Connection list")
            << request("GET", "/v1/health", { "Connection: te, close" }) + request("GET", "/v1/health", {})
            << QList<int> { 200 } << true;
        // The server sends the interim 100 and then the final answer. The two-byte body "{}" is
        // read as the body, so the connection can serve another request.
        QTest::newRow("100-continue from HTTP/1.1")
            << request("GET", "/v1/health", { "Expect: 100-continue", "Content-Length: 2" }, "{}")
            << QList<int> { 100, 200 } << false;
        // HTTP/1.0 clients get no interim 100: only the final answer, then the close.
        QTest::newRow("100-continue from HTTP/1.0")
            << rawRequest({ "GET /v1/health HTTP/1.0", "Expect: 100-continue", "Content-Length: 2" }, "{}")
            << QList<int> { 200 } << true;
        // Bare CRLFs between requests are skipped, so both health requests are answered.
        QTest::newRow("line breaks between requests")
            << request("GET", "/v1/health", {}) + "\r\n\r\n" + request("GET", "/v1/health", {})
            << QList<int> { 200, 200 } << false;
    }

    // What comes back is the answers listed, in order, and nothing else: a connection kept answers
    // the next request in turn, a closed one has said all it will.
    void theHeadIsReadByTheRules()
    {
        // Every answer is read in order. A status that differs, or an extra answer, fails on that
        // same row.
        QFETCH(QByteArray, sent);
        QFETCH(QList<int>, statuses);
        QFETCH(bool, closes);
        RawConnection connection(server->url());
        connection.write(sent);
        for (const int status : statuses)
            QCOMPARE(connection.readAnswer().status, status);
        if (closes) {
            QVERIFY(connection.waitClosed());
            // With no wait at all, a status of 0 means nothing more was sent before the close.
            QCOMPARE(connection.readAnswer(0).status, 0);
        } else {
            // On a kept connection, one more health request must get its own 200 and an empty JSON
            // object. An answer left unread from earlier would show up here instead.
            connection.write(request("GET", "/v1/health", {}));
            const HttpAnswer next = connection.readAnswer();
            QCOMPARE(next.status, 200);
            QCOMPARE(next.json(), QJsonObject());
        }
    }

    void headIsGetWithoutContent_data()
    {
        QTest::addColumn<QByteArray>("target");
        QTest::newRow("health") << QByteArray("/v1/health");
        QTest::newRow("no such path") << QByteArray("/v1/nothing");
        // Runs once, before the rows, and uploads a 100000-byte object so the third row has a
        // large body to compare against.
        const QByteArray download = storedObject(QStringLiteral("poems/head.m4a"), QByteArray(100000, 'h'));
        QVERIFY(!download.isEmpty());
        QTest::newRow("a download") << download;
    }

    // The same status and header lines as GET, Content-Length included, and the next answer read
    // from where it starts.
    void headIsGetWithoutContent()
    {
        QFETCH(QByteArray, target);
        RawConnection connection(server->url());
        // GET, HEAD and GET again, all in one write. If the HEAD answer carried a body, the third
        // readAnswer would parse those bytes instead of the health answer.
        connection.write(
            request("GET", target, {}) + request("HEAD", target, {}) + request("GET", "/v1/health", {}));
        const HttpAnswer get = connection.readAnswer();
        // The second argument makes the reader treat this as the answer to HEAD, so the body that
        // Content-Length announces is not expected.
        const HttpAnswer head = connection.readAnswer(10000, true);
        QVERIFY(get.status != 0);
        QVERIFY(!get.body.isEmpty());
        QCOMPARE(head.status, get.status);
        // The whole header list must match, Content-Length included, even though no body follows.
        QCOMPARE(head.headers, get.headers);
        const HttpAnswer next = connection.readAnswer();
        QCOMPARE(next.status, 200);
        QCOMPARE(next.json(), QJsonObject());
    }

    // Sent in one write, far more than the socket's buffer holds, and the client reads the answers
    // as they come.
    void manyPipelinedReadsAreAllAnsweredInOrder()
    {
        RawConnection connection(server->url());
        QByteArray requests;
        for (int i = 0; i < 200; ++i) {
            // Each body names a different path, p0 to p199, so every answer can be matched to its
            // request by index.
            const QByteArray body
                = QJsonDocument(QJsonObject { { "path", kPosts + QStringLiteral("/p%1").arg(i) } })
                      .toJson(QJsonDocument::Compact);
            requests += request("POST", "/v1/documents/get",
                { "Authorization: Bearer " + alice.idToken.toUtf8(), "Content-Type: application/json",
                    "Content-Length: " + QByteArray::number(body.size()) },
                body);
        }
        // Guards that the batch really exceeds 128 KiB. Each request carries a bearer token, which
        // makes the batch much larger, and the server must pause reading while answers drain.
        QVERIFY(requests.size() > 128 * 1024);
        connection.write(requests);
        for (int i = 0; i < 200; ++i) {
            const HttpAnswer answer = connection.readAnswer();
            QCOMPARE(answer.status, 200);
            // The i-th answer must name the i-th path. Answering out of order would pair paths
            // wrongly here.
            QCOMPARE(answer.json().value("document").toObject().value("path").toString(),
                kPosts + QStringLiteral("/p%1").arg(i));
        }
        // After 200 answers the connection is still open: pipelining doesn't end it.
        QCOMPARE(connection.socket().state(), QAbstractSocket::ConnectedState);
    }

    // A client that pipelines requests and reads none of their answers holds about a window of them:
    // the connection takes the next request only while little of the answers waits to be sent.
    void aClientThatReadsNoAnswersHoldsAWindow()
    {
        // 40 answers of 512 KiB: 20 MiB that would pile up if every request were taken at once.
        constexpr qsizetype kAnswer = 512 * 1024;
        constexpr int kRequests = 40;
        LargeAnswers handler(kAnswer);
        // The transport is driven directly with the handler above and default options, without a
        // server process.
        server::HttpTransport transport(handler, {});
        handler.transport = &transport;
        QVERIFY(transport.listen(QHostAddress::LocalHost));
        RawConnection connection(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(transport.serverPort())));
        // With reading off, answers fill the system's buffers and then wait in the server's
        // sockets.
        connection.setReading(false);
        QByteArray requests;
        for (int i = 0; i < kRequests; ++i)
            requests += request("GET", "/answer/" + QByteArray::number(i), {});
        connection.write(requests);
        // Once the system's buffers are full, answers wait in the server.
        QTRY_VERIFY_WITH_TIMEOUT(handler.waiting() > 128 * 1024, 20000);
        // Not all 40 requests have been taken: the transport stopped reading requests while
        // answers waited.
        QVERIFY2(handler.taken < kRequests, qPrintable(QString::number(handler.taken)));
        // Less than two answers' worth waits at once, where all 40 would be 20 MiB.
        QVERIFY2(handler.waiting() < 2 * kAnswer, qPrintable(QString::number(handler.waiting())));
        connection.setReading(true);
        for (int i = 0; i < kRequests; ++i) {
            const HttpAnswer answer = connection.readAnswer(20000);
            QCOMPARE(answer.status, 200);
            QCOMPARE(answer.body.size(), kAnswer);
            // Checks order and padding together: answer i must start with its own path followed by
            // a dot.
            QVERIFY(answer.body.startsWith("/answer/" + QByteArray::number(i) + '.'));
        }
        // At every take, less than one whole answer was still unsent. So a request is taken only
        // once the earlier answers have mostly gone out.
        QVERIFY2(handler.mostWaiting < kAnswer, qPrintable(QString::number(handler.mostWaiting)));
    }

    // Its client's address is still known when a streamed answer fails after its handler has run.
    void aCutDownloadIsLoggedWithItsClient()
    {
        // An odd size, 3 bytes under 10 MiB, so the stored file can be picked out by its size
        // alone.
        const qsizetype size = 10 * 1024 * 1024 - 3;
        const QByteArray download = storedObject(QStringLiteral("poems/cut.m4a"), QByteArray(size, 'c'));
        QVERIFY(!download.isEmpty());
        QString file;
        // Looks through the objects folder under dir, where this instance keeps uploads, for the
        // file of exactly that size.
        for (const QFileInfo &entry :
            QDir(dir.filePath(QStringLiteral("objects"))).entryInfoList(QDir::Files))
            if (entry.size() == size)
                file = entry.filePath();
        QVERIFY(!file.isEmpty());
        static_cast<void>(server->output()); // what it logged before
        QByteArray log;
        RawConnection reader(server->url());
        // With reading off, the answer stalls partway and the handler has long since returned
        // before the file is cut.
        reader.setReading(false);
        reader.write(request("GET", download, {}));
        // Some bytes have arrived, so the streamed answer has started.
        QTRY_VERIFY_WITH_TIMEOUT(reader.socket().bytesAvailable() > 0, 20000);
        // The rest of the file is gone while the answer is on its way.
        QVERIFY(QFile::resize(file, 1024 * 1024));
        reader.setReading(true);
        // Once the client reads again, the server hits the cut file and ends the connection before
        // all the bytes are sent.
        QVERIFY(reader.waitClosed(20000));
        QVERIFY(reader.received() < size);
        // The log line must still carry the client's address, even though the stream failed after
        // its handler had run.
        QVERIFY(logged(*server, log, "a streamed answer to 127.0.0.1 ended early"));
    }

    void aBodyOverTheLimitIsRefusedAtOnce_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<int>("status");
        const QByteArray bearer = "Authorization: Bearer " + alice.idToken.toUtf8();
        // One byte over 1 MiB, announced in the head only. The refusal must come without the body
        // ever being sent.
        QTest::newRow("a write over 1 MiB") << request("POST", "/v1/documents/write",
            { bearer, "Content-Type: application/json", "Content-Length: 1048577" })
                                            << 413;
        // 10555760 is 70000 bytes over 10 MiB (10485760).
        QTest::newRow("an upload just over 10 MiB")
            << request("PUT", "/v1/storage/o/poems/big.m4a", { bearer, "Content-Length: 10555760" }) << 413;
        // No Authorization line: the declared length alone is enough for a 413.
        QTest::newRow("a length of a terabyte")
            << request("POST", "/v1/documents/query", { "Content-Length: 1000000000000" }) << 413;
        QTest::newRow("an upload without a length")
            << request("PUT", "/v1/storage/o/poems/big.m4a", { bearer }) << 411;
        // A chunked body is refused with 411 before any chunk arrives.
        QTest::newRow("a body in chunks")
            << request("POST", "/v1/documents/get", { "Transfer-Encoding: chunked" }) << 411;
    }

    // Answered before any of the body is sent, and the connection closed.
    void aBodyOverTheLimitIsRefusedAtOnce()
    {
        QFETCH(QByteArray, head);
        QFETCH(int, status);
        RawConnection connection(server->url());
        // Only the head is written, so the answer can't wait for a body.
        connection.write(head);
        const HttpAnswer answer = connection.readAnswer();
        QCOMPARE(answer.status, status);
        // Every refusal here carries the same error code in its JSON body, whatever the HTTP
        // status.
        QCOMPARE(answer.errorCode(), QStringLiteral("invalid-argument"));
        QVERIFY(connection.waitClosed());
    }

    void anUploadOverTheLimitIsAnswered413()
    {
        // An 11 MiB upload sent in full through the harness client.
        const HttpAnswer answer = http.send("PUT",
            server->url().resolved(QUrl("/v1/storage/o/poems/huge.m4a")), QByteArray(11 * 1024 * 1024, 'x'),
            { { "Authorization", "Bearer " + alice.idToken.toUtf8() } });
        QCOMPARE(answer.status, 413);
        // The refused upload left no object behind: asking for its link fails with
        // object-not-found.
        QCOMPARE(http.post(server->url(), "/v1/storage/url", { { "path", "poems/huge.m4a" } }, alice.idToken)
                     .errorCode(),
            QStringLiteral("object-not-found"));
    }

    void aConnectionThatStallsIsClosed_data()
    {
        QTest::addColumn<QByteArray>("sent");
        // 0 means the server closes without any answer.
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
        // Each of the three timeouts is 0.3 seconds, so every row closes well within waitClosed's
        // wait.
        const auto quick
            = startInstance({ "--header-timeout", "0.3", "--body-timeout", "0.3", "--idle-timeout", "0.3" });
        RawConnection connection(quick->url());
        if (!sent.isEmpty())
            connection.write(sent);
        // Half-sent heads and bodies get 408 before the close; an idle kept connection is closed
        // without a word.
        if (status != 0)
            QCOMPARE(connection.readAnswer().status, status);
        QVERIFY(connection.waitClosed());
    }

    // A WebSocket must say who it is or what it listens to soon after it opens.
    void aSilentWebSocketIsClosed()
    {
        // A one-second identify timeout. The two connections differ only in whether they send
        // anything.
        const auto quick = startInstance({ "--websocket-identify-timeout", "1" });
        RawConnection silent(quick->url());
        RawConnection speaking(quick->url());
        QVERIFY(silent.upgrade());
        QVERIFY(speaking.upgrade());
        // An auth message without a token is enough to count as speaking.
        speaking.sendJson({ { "type", "auth" } });
        const auto closing = silent.readFrame();
        QVERIFY(closing);
        // 1008 is the RFC 6455 code for a policy violation.
        QCOMPARE(RawConnection::closeCode(*closing), 1008);
        QVERIFY(silent.waitClosed());
        // The connection that spoke is still open after the silent one was closed.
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
        // Three connections, each answered and kept open, fill the cap of 3.
        for (int i = 0; i < 3; ++i) {
            open.push_back(std::make_unique<RawConnection>(capped->url()));
            open.back()->write(request("GET", "/v1/health", {}));
            QCOMPARE(open.back()->readAnswer().status, 200);
        }
        RawConnection refused(capped->url());
        // The fourth is answered without sending anything: it is refused as soon as it connects.
        QCOMPARE(refused.readAnswer().status, status);
        QVERIFY(refused.waitClosed());
        // A closed connection gives its place back.
        open.pop_back();
        QTRY_COMPARE_WITH_TIMEOUT(
            http.send("GET", capped->url().resolved(QUrl("/v1/health")), {}).status, 200, 10000);
    }

    void theDescriptorLimitIsRaisedToItsHardLimit()
    {
        // The test process's own limit: the instance inherits the soft limit set here.
        rlimit own {};
        QCOMPARE(::getrlimit(RLIMIT_NOFILE, &own), 0);
        rlimit lowered = own;
        // The soft limit is lowered to 512, or to the hard limit if that is lower, so raising it
        // is observable.
        lowered.rlim_cur = qMin<rlim_t>(own.rlim_max, 512);
        QCOMPARE(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
        std::unique_ptr<CommunityServer> started;
        // Any failure to start is caught, so the test's own limit is restored before anything is
        // checked.
        try {
            started = startInstance({});
        } catch (...) { }
        QCOMPARE(::setrlimit(RLIMIT_NOFILE, &own), 0);
        QVERIFY(started);
        // The first number on the "Max open files" line is the soft limit. It must equal the hard
        // limit the instance inherited.
        QCOMPARE(procFigure(started->processId(), "limits", "Max open files"), qint64(own.rlim_max));
    }

    void pipelinedRequestsAreAnsweredInOrder()
    {
        RawConnection connection(server->url());
        // A query that reads the database, followed in the same write by a health check that
        // doesn't. The fast second answer must still wait for the first.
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
        // Every test request comes from the loopback address, which is in the trusted list, so
        // X-Forwarded-For is used. With a limit of 1, a few quick requests from one client are
        // enough to trip it.
        const auto behind = startInstance({ "--rate-limit", "1", "--trusted-proxy", "10.9.9.9,127.0.0.1" });
        const auto refresh = [&](const QByteArray &forwarded) {
            return http.send("POST", behind->url().resolved(QUrl("/v1/auth/refresh")),
                "{\"refreshToken\":\"x\"}",
                { { "Content-Type", "application/json" }, { "X-Forwarded-For", forwarded } });
        };
        int refused = 0;
        // Sends until the first 429, at most 30 times. A count of 1 proves the limit was reached.
        for (int i = 0; i < 30 && refused == 0; ++i)
            refused += refresh("203.0.113.7").status == 429 ? 1 : 0;
        QCOMPARE(refused, 1);
        // The leftmost address is the client's own word: the rightmost untrusted one counts.
        QCOMPARE(refresh("198.51.100.1, 203.0.113.7").status, 429);
        // The rightmost address is a fresh client, so the request passes the limit. It reaches the
        // handler, which rejects the dummy refresh token.
        QCOMPARE(refresh("203.0.113.7, 203.0.113.8").errorCode(), QStringLiteral("user-token-expired"));
        // The rightmost address is a trusted proxy and is skipped. The next one to its left is a
        // fresh client and is not limited.
        QCOMPARE(refresh("203.0.113.8, 10.9.9.9").errorCode(), QStringLiteral("user-token-expired"));
    }

    void downloadsNobodyReadsHoldLittleMemory()
    {
        // 10 MiB of a repeating byte pattern rather than a constant fill, so a misplaced or
        // repeated block would fail the final comparison.
        QByteArray object(10 * 1024 * 1024, Qt::Uninitialized);
        for (qsizetype i = 0; i < object.size(); ++i)
            object[i] = char(i * 13 % 251);
        const QByteArray download = storedObject(QStringLiteral("poems/long.m4a"), object);
        QVERIFY(!download.isEmpty());
        // VmRSS is given in kB.
        const qint64 before = procFigure(server->processId(), "status", "VmRSS:");
        QVERIFY(before > 0);
        std::vector<std::unique_ptr<RawConnection>> readers;
        // Twenty readers ask for the same 10 MiB and read nothing.
        for (int i = 0; i < 20; ++i) {
            readers.push_back(std::make_unique<RawConnection>(server->url()));
            readers.back()->setReading(false);
            readers.back()->write(request("GET", download, {}));
        }
        // Each has its answer started.
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(readers.begin(), readers.end(),
                                     [](const auto &r) { return r->socket().bytesAvailable() > 0; }),
            20000);
        // How much, in kB, the process grew with every download started and stalled.
        const qint64 grown = procFigure(server->processId(), "status", "VmRSS:") - before;
        // 200 MB if each were held whole; a window of each is.
        QVERIFY2(grown < 80 * 1024, qPrintable(QStringLiteral("%1 kB").arg(grown)));
        // And the bytes are all there for a reader that reads.
        readers.front()->setReading(true);
        const HttpAnswer whole = readers.front()->readAnswer(30000);
        QCOMPARE(whole.status, 200);
        // The stalled answer, once read, is complete and byte for byte the stored object.
        QVERIFY(whole.body == object);
    }

    void aWebSocketWhoseClientDoesNotReadIsClosed()
    {
        const QString content(10000, QLatin1Char('w'));
        // 40 posts of 10000 characters each, so a page of 40 is about 400 kB.
        for (int i = 0; i < 40; ++i)
            QCOMPARE(http.post(server->url(), "/v1/documents/write",
                             postWrite(QStringLiteral("big%1").arg(i), alice.email, content), alice.idToken)
                         .status,
                200);
        QByteArray log;
        // An instance whose queue of untaken WebSocket messages is bounded at 64 KiB.
        const auto bounded = startInstance({ "--websocket-queue-bytes", "65536" });
        RawConnection connection(bounded->url());
        QVERIFY(connection.upgrade());
        connection.setReading(false);
        connection.sendJson({ { "type", "auth" }, { "token", alice.idToken } });
        // 100 listeners of a page of 400 kB: 40 MB to send.
        const QJsonObject page { { "collection", kPosts }, { "limit", 40 } };
        // 100 listens, each answered with a 400 kB page the client doesn't read.
        for (int id = 1; id <= 100; ++id)
            connection.sendJson({ { "type", "listen" }, { "id", id }, { "query", page } });
        // The instance logs that the client has bytes it has not taken. Only then does the client
        // start reading.
        QVERIFY(logged(*bounded, log, "bytes it has not taken"));
        connection.setReading(true);
        std::optional<RawConnection::Frame> last;
        // Reads until no frame comes. The last frame must be the close.
        while (const auto frame = connection.readFrame())
            last = frame;
        QVERIFY(last);
        QCOMPARE(RawConnection::closeCode(*last), 1008);
        QVERIFY(connection.waitClosed());
        // The client got far less than the 40 MB it asked for before being cut off.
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
        // Matches a snapshot whose documents JSON contains "/<id>\"". The closing quote keeps
        // "change1" from matching "change10".
        const auto holds = [](const QJsonObject &message, const QString &id) {
            return message.value("type") == "snapshot"
                && QJsonDocument(message.value("documents").toArray())
                       .toJson()
                       .contains("/" + id.toUtf8() + '"');
        };
        // Generic, so the same two messages go to the harness's ListenClient and to the raw
        // connection alike.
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
        // Waits until the page holds the newest of the preloaded posts before changes start.
        QVERIFY(reader.waitFor([&](const QJsonObject &m) { return holds(m, "newest39"); }));
        constexpr int kChanges = 30;
        // Each write is a new post that joins a page ordered newest first, so each one changes the
        // page.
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
            // Only text frames carry snapshots. Pings and other control frames are skipped.
            if (frame->opcode != 0x1)
                continue;
            ++snapshots;
            // Stops at the first snapshot holding the last change.
            caughtUp = holds(QJsonDocument::fromJson(frame->payload).object(), newest);
            if (caughtUp)
                break;
        }
        QVERIFY(caughtUp);
        // Fewer than 15 snapshots to reach the newest: those in between were dropped, not queued.
        QVERIFY2(snapshots < kChanges / 2, qPrintable(QString::number(snapshots)));
        // Under 8 MB received, where every one of the 30 snapshots would be about 12 MB.
        QVERIFY2(slow.received() < 8 * 1000 * 1000, qPrintable(QString::number(slow.received())));
        // Still connected: the next change comes as it happens.
        QCOMPARE(http.post(roomy->url(), "/v1/documents/write", postWrite("after", alice.email, content),
                         alice.idToken)
                     .status,
            200);
        // A snapshot held back while the client was behind may still come first.
        bool after = false;
        // Reads for up to 60 seconds per frame until the snapshot with "after" arrives.
        while (const auto frame = slow.readFrame(60000)) {
            after = frame->opcode == 0x1 && holds(QJsonDocument::fromJson(frame->payload).object(), "after");
            if (after)
                break;
        }
        QVERIFY(after);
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
        // The instance pings every 0.2 seconds, so five pings arrive within about a second.
        const auto quick = startInstance({ "--websocket-ping-interval", "0.2" });
        RawConnection connection(quick->url());
        QVERIFY(connection.upgrade());
        // An auth message without a token, so the connection isn't closed for its silence.
        connection.sendJson({ { "type", "auth" } });
        int pings = 0;
        while (pings < 5) {
            const auto frame = connection.readFrame();
            // The loop ends early on a close frame or when no frame comes.
            if (!frame || frame->opcode == 0x8)
                break;
            if (frame->opcode == 0x9) {
                ++pings;
                if (answer == QLatin1String("echo"))
                    connection.sendFrame(0xA, frame->payload);
            }
            // This runs after every frame read, pings or not, so the mismatched pongs arrive
            // often.
            if (answer == QLatin1String("other"))
                connection.sendFrame(0xA, "unsolicited");
        }
        if (kept) {
            QCOMPARE(pings, 5);
            QCOMPARE(connection.socket().state(), QAbstractSocket::ConnectedState);
        } else {
            QVERIFY(connection.waitClosed());
            // The connection was closed before five pings were counted.
            QVERIFY(pings < 5);
        }
    }

    void anUnmaskedFrameClosesWithAProtocolError()
    {
        RawConnection connection(server->url());
        QVERIFY(connection.upgrade());
        // The false argument sends the frame without a mask. RFC 6455 requires every frame a
        // client sends to be masked.
        connection.sendFrame(0x1, "{\"type\":\"auth\"}", false);
        const auto frame = connection.readFrame();
        QVERIFY(frame);
        // 1002 is the RFC 6455 code for a protocol error.
        QCOMPARE(RawConnection::closeCode(*frame), 1002);
        QVERIFY(connection.waitClosed());
    }

    void aWebSocketHandshakeIsCheckedBeforeItIsAccepted_data()
    {
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<int>("status");
        // A header the answer carries ("name: value"), or empty.
        QTest::addColumn<QByteArray>("header");
        // The accept value that this fixed key yields.
        const QByteArray accepted = "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=";
        QTest::newRow("as real clients send it") << upgrade({ kUpgrade, kKey, kVersion }) << 101 << accepted;
        QTest::newRow("upgrade in a list, in lower case")
            << upgrade({ "Connection: keep-alive, upgrade", kKey, kVersion }) << 101 << accepted;
        QTest::newRow("upgrade on a second Connection line")
            << upgrade({ "Connection: keep-alive", "Connection: Upgrade", kKey, kVersion }) << 101
            << accepted;
        QTest::newRow("no Connection") << upgrade({ kKey, kVersion }) << 400 << QByteArray();
        QTest::newRow("a Connection without upgrade")
            << upgrade({ "Connection: keep-alive", kKey, kVersion }) << 400 << QByteArray();
        // "upgraded" merely contains "upgrade"; the token itself must match.
        QTest::newRow("a Connection token that only contains upgrade")
            << upgrade({ "Connection: upgraded", kKey, kVersion }) << 400 << QByteArray();
        QTest::newRow("no key") << upgrade({ kUpgrade, kVersion }) << 400 << QByteArray();
        QTest::newRow("a key with characters outside base64")
            << upgrade({ kUpgrade, "Sec-WebSocket-Key: dGhlIHNhbXBs*ZSBub25jZQ==", kVersion }) << 400
            << QByteArray();
        // A key must be the base64 of exactly 16 bytes, with its padding, so each of these keys is
        // refused.
        QTest::newRow("a key without its padding")
            << upgrade({ kUpgrade, "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ", kVersion }) << 400
            << QByteArray();
        QTest::newRow("a key of 15 bytes")
            << upgrade({ kUpgrade, "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25j", kVersion }) << 400
            << QByteArray();
        QTest::newRow("a key of 17 bytes")
            << upgrade({ kUpgrade, "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZXM=", kVersion }) << 400
            << QByteArray();
        QTest::newRow("two keys") << upgrade({ kUpgrade, kKey, kKey, kVersion }) << 400 << QByteArray();
        QTest::newRow("no version") << upgrade({ kUpgrade, kKey }) << 400 << QByteArray();
        // 426 names the one version the server takes in a Sec-WebSocket-Version header.
        QTest::newRow("version 8") << upgrade({ kUpgrade, kKey, "Sec-WebSocket-Version: 8" }) << 426
                                   << QByteArray("Sec-WebSocket-Version: 13");
        QTest::newRow("a POST") << upgrade({ kUpgrade, kKey, kVersion }, "POST /v1/listen HTTP/1.1") << 400
                                << QByteArray();
        // An HTTP/1.0 request's Upgrade is ignored: it is a plain request (and its connection ends).
        QTest::newRow("HTTP/1.0 of the listening path")
            << upgrade({ kUpgrade, kKey, kVersion }, "GET /v1/listen HTTP/1.0") << 404 << QByteArray();
        // The same upgrade lines on an HTTP/1.0 health check get a plain 200.
        QTest::newRow("HTTP/1.0 of the health check")
            << upgrade({ kUpgrade, kKey, kVersion }, "GET /v1/health HTTP/1.0") << 200 << QByteArray();
    }

    // Only a whole handshake opens a WebSocket; every other answer closes the connection.
    void aWebSocketHandshakeIsCheckedBeforeItIsAccepted()
    {
        QFETCH(QByteArray, sent);
        QFETCH(int, status);
        QFETCH(QByteArray, header);
        RawConnection connection(server->url());
        connection.write(sent);
        const HttpAnswer answer = connection.readAnswer();
        QCOMPARE(answer.status, status);
        if (!header.isEmpty()) {
            // Splits "name: value" at the first colon and trims the value. The answer must contain
            // exactly that pair.
            const qsizetype colon = header.indexOf(':');
            QVERIFY2(answer.headers.contains(
                         QNetworkReply::RawHeaderPair(header.left(colon), header.mid(colon + 1).trimmed())),
                header.constData());
        }
        if (status != 101) {
            // Every answer but 101 is followed by a close.
            QVERIFY(connection.waitClosed());
            return;
        }
        // A WebSocket: it answers a ping.
        connection.sendFrame(0x9, "are you there");
        const auto pong = connection.readFrame();
        QVERIFY(pong);
        QCOMPARE(pong->opcode, quint8(0xA));
        // The pong must carry the ping's payload unchanged.
        QCOMPARE(pong->payload, QByteArray("are you there"));
    }

    void aCloseFrameIsCheckedBeforeItIsAnswered_data()
    {
        QTest::addColumn<QByteArray>("payload"); // of the client's close frame
        QTest::addColumn<int>("code"); // of the server's answer
        QTest::newRow("no code") << QByteArray() << 1000;
        // Codes a peer may send are echoed in the server's answer.
        for (const int code : { 1000, 1001, 1003, 1007, 1011, 1014, 3000, 4000, 4999 })
            QTest::addRow("%d, answered with it", code) << closePayload(quint16(code)) << code;
        QTest::newRow("1000 with a reason") << closePayload(1000, "good bye \xd0\x94") << 1000;
        // A single byte can't hold a code, so the server answers with 1002.
        QTest::newRow("one byte") << QByteArray(1, char(0x03)) << 1002;
        // Reserved, unassigned or out-of-range codes, among them 1005, 1006 and 1015, which RFC
        // 6455 forbids in a close frame. Each is answered with 1002.
        for (const int code : { 0, 999, 1004, 1005, 1006, 1015, 1016, 1100, 2000, 2999, 5000, 65535 })
            QTest::addRow("%d, never sent", code) << closePayload(quint16(code)) << 1002;
        // 1007 is the code for data that doesn't match its frame type; here it is a reason that is
        // not valid UTF-8.
        QTest::newRow("a reason that is not UTF-8") << closePayload(1000, "bye \xff") << 1007;
        QTest::newRow("a reason cut inside a character") << closePayload(1001, "\xd0") << 1007;
        // UTF-8 may not encode surrogates, so this reason counts as invalid.
        QTest::newRow("a reason with an encoded surrogate") << closePayload(1000, "\xed\xa0\x80") << 1007;
    }

    // The server answers a close with its own close frame and ends the connection.
    void aCloseFrameIsCheckedBeforeItIsAnswered()
    {
        QFETCH(QByteArray, payload);
        QFETCH(int, code);
        RawConnection connection(server->url());
        QVERIFY(connection.upgrade());
        connection.sendFrame(0x8, payload);
        const auto frame = connection.readFrame();
        QVERIFY(frame);
        QCOMPARE(RawConnection::closeCode(*frame), code);
        QVERIFY(connection.waitClosed());
    }

    // A new key where users hold tokens of the old one would refuse theirs: only when asked for.
    void aMissingKeyIsMadeOnlyWhenAskedForOnceUsersExist()
    {
        // A key path with no file, on a database where alice already exists.
        const QString lost = dir.filePath(QStringLiteral("lost-key.pem"));
        try {
            startInstance({}, lost);
            // Reached only if the start didn't throw.
            QFAIL("started without its key");
        } catch (const std::runtime_error &e) {
            QVERIFY2(QByteArray(e.what()).contains("--create-signing-key"), e.what());
        }
        // The failed start left no key file behind.
        QVERIFY(!QFile::exists(lost));
        // With the option, the instance starts and writes a new key at that path.
        const auto renewed = startInstance({ "--create-signing-key" }, lost);
        // Reads the key file the instance wrote. Had the instance not written it, a fresh key
        // would be made here, and its id would not appear in the log.
        const auto key = server::TokenSigner::loadOrCreate(lost);
        QByteArray log;
        QVERIFY(logged(*renewed, log, key->keyId().toUtf8()));
    }

    // Stops the shared instance once every test has run.
    void cleanupTestCase() { server.reset(); }
};

// Builds the application and runs each private slot in the order they are declared.
QTEST_MAIN(ServerTransportTest)
#include "server_transport_test.moc"
