// The client of norvind-server against stubs on loopback: an unreachable server answers
// "unavailable", a silent one "deadline-exceeded" after the time-out (the callable's own time-out
// included), error bodies keep their codes, requests carry the token and the wire form, a dead
// address is skipped for the next one, and the live connection reconnects with growing back-off,
// authenticates and listens again and delivers the fresh snapshot; a refused token is renewed before
// the listeners start again, unseen.
#include "firebase/firestore_backend.h"
#include "firebase/functions.h"
#include "firebase/remote/remote_connection.h"
#include "firebase/remote/remote_firestore.h"
#include "firebase/remote/remote_functions.h"
#include "firebase/remote/remote_storage.h"
#include "support/http_stub.h"
#include "support/wait_task.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <QWebSocket>
#include <QWebSocketServer>

#include <memory>

using namespace norvind::firebase;
using namespace std::chrono_literals;
using norvind::testing::HttpStub;
using norvind::testing::wait;

namespace {

// An address where nothing listens: a port the system gave and took back.
QUrl deadAddress()
{
    // Port 0 lets the system pick a free port. Closing the server right away leaves that port with
    // no listener, so connections to it are refused.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    const quint16 port = server.serverPort();
    server.close();
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
}

QString codeOf(const std::function<void()> &call)
{
    // Runs call and returns the code of the FirebaseException it throws.
    return norvind::testing::errorCode<FirebaseException>(call);
}

// The operations of the services that go over HTTP, by name.
void runOperation(
    const QString &name, const std::shared_ptr<RemoteConnection> &connection, RemoteFirestore &store)
{
    // A query on forum ordered by date with limit 10, shared by the query and count rows.
    const QuerySpec query { QStringLiteral("forum"), {}, Query::Order { QStringLiteral("date"), true }, 10,
        {} };
    // Each row name maps to one call. The callable goes through callRemote with region
    // europe-central2 and the value 1, and takes no options of its own.
    if (name == QLatin1String("get"))
        wait(store.getDocument({}, QStringLiteral("forum/a")));
    else if (name == QLatin1String("query"))
        wait(store.runQuery({}, query));
    else if (name == QLatin1String("count"))
        wait(store.countQuery({}, query));
    else if (name == QLatin1String("write"))
        wait(store.write(
            {}, WriteRequest { WriteKind::Set, QStringLiteral("forum/a"), { { QStringLiteral("n"), 1 } } }));
    else if (name == QLatin1String("callable"))
        wait(callRemote(connection, QStringLiteral("europe-central2"), QStringLiteral("f"), {}, QVariant(1)));
}

// A scripted listen endpoint: it records what each connection sends and answers only what the test
// tells it to.
class ListenStub : public QObject {
public:
    ListenStub()
        : server_(QStringLiteral("listen stub"), QWebSocketServer::NonSecureMode)
    {
        // Port 0 again lets the system choose, and origin() reports the chosen port.
        server_.listen(QHostAddress::LocalHost, 0);
        connect(&server_, &QWebSocketServer::newConnection, this, [this] {
            // Drains every pending connection. Each socket's index in sockets is the connection
            // number used by the tests (0 for the first connection, 1 after the first reconnect,
            // and so on).
            while (QWebSocket *socket = server_.nextPendingConnection()) {
                const int index = int(sockets.size());
                sockets.append(socket);
                // The accept time in milliseconds. reconnectionBacksOff measures the back-off from
                // the gaps between these values.
                accepted.append(QDateTime::currentMSecsSinceEpoch());
                connect(socket, &QWebSocket::textMessageReceived, this, [this, index](const QString &text) {
                    // Each message is tagged with its connection's index. Text that is not a JSON
                    // object is stored as an empty object, which has no type.
                    received.append({ index, QJsonDocument::fromJson(text.toUtf8()).object() });
                });
                // When set, every connection is closed as soon as it is accepted, which keeps the
                // client reconnecting.
                if (closeAtOnce)
                    socket->close();
            }
        });
    }
    // Given as an http origin in the same form as HttpStub's, so it can stand in a
    // RemoteConnection's address list.
    QUrl origin() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort())); }
    void send(int socket, const QJsonObject &message)
    {
        sockets.at(socket)->sendTextMessage(QString::fromUtf8(QJsonDocument(message).toJson()));
    }
    // Returns, in arrival order, the messages from one connection that have the given type.
    QList<QJsonObject> messagesOf(int socket, const QString &type) const
    {
        QList<QJsonObject> out;
        for (const auto &[index, message] : received)
            if (index == socket && message.value(QStringLiteral("type")).toString() == type)
                out.append(message);
        return out;
    }

    // The members are public so that the tests can read sockets, accept times and received
    // messages directly.
    QWebSocketServer server_;
    QList<QWebSocket *> sockets;
    QList<qint64> accepted;
    QList<QPair<int, QJsonObject>> received;
    bool closeAtOnce = false;
};

QJsonObject snapshot(qint64 id, const QString &title)
{
    // A snapshot message for the wire id given. It carries one existing document, forum/a, whose
    // only field is title. The listeners under test record that title.
    return QJsonObject { { QStringLiteral("type"), QStringLiteral("snapshot") }, { QStringLiteral("id"), id },
        { QStringLiteral("documents"),
            QJsonArray { QJsonObject { { QStringLiteral("path"), QStringLiteral("forum/a") },
                { QStringLiteral("exists"), true },
                { QStringLiteral("data"), QJsonObject { { QStringLiteral("title"), title } } } } } } };
}

} // namespace

class RemoteClientTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void unreachableServerIsUnavailable_data()
    {
        QTest::addColumn<QString>("operation");
        for (const char *name : { "get", "query", "count", "write", "callable" })
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void unreachableServerIsUnavailable()
    {
        QFETCH(QString, operation);
        // Both addresses are dead. The failure reaches the caller as "unavailable" for every
        // operation, including the callable.
        auto connection = std::make_shared<RemoteConnection>(QList<QUrl> { deadAddress(), deadAddress() });
        RemoteFirestore store(connection);
        QCOMPARE(codeOf([&] { runOperation(operation, connection, store); }), QStringLiteral("unavailable"));
    }

    void silentServerExceedsTheDeadline_data()
    {
        // A callable has a time-out of its own (below).
        QTest::addColumn<QString>("operation");
        for (const char *name : { "get", "write" })
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void silentServerExceedsTheDeadline()
    {
        QFETCH(QString, operation);
        HttpStub stub;
        stub.neverAnswer();
        auto connection = std::make_shared<RemoteConnection>(QList<QUrl> { stub.origin() });
        // Short time-outs keep the row quick. A server that never answers must end in
        // "deadline-exceeded", not a wait without end.
        connection->setTimeouts(RemoteTimeouts { 2000ms, 300ms });
        RemoteFirestore store(connection);
        QCOMPARE(
            codeOf([&] { runOperation(operation, connection, store); }), QStringLiteral("deadline-exceeded"));
    }

    // An upload carries its file's own type, known by its content or its name.
    void anUploadCarriesItsFilesType_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("type");
        // The explicit length 16 keeps the embedded zero bytes, which the C-string constructor
        // alone would cut at the first zero. The RIFF/WAVE start is what lets the second row be
        // recognised by content alone.
        QByteArray wave("RIFF\x24\x00\x00\x00WAVEfmt ", 16);
        QTest::newRow("wav") << "recording.wav" << wave << QByteArray("audio/x-wav");
        QTest::newRow("wav without a name's ending") << "recording" << wave << QByteArray("audio/x-wav");
        // Filler bytes, so this row's expected type rests on the .mp3 ending.
        QTest::newRow("mp3") << "recording.mp3" << QByteArray(64, '\x5a') << QByteArray("audio/mpeg");
        QTest::newRow("page") << "notes.html" << QByteArray("<html><body>x</body></html>")
                              << QByteArray("text/html");
    }
    void anUploadCarriesItsFilesType()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, type);
        QTemporaryDir dir;
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        HttpStub stub;
        // The stub's answer to the upload. Only the request's Content-Type header is checked.
        stub.reply(200, R"({"size":16})");
        auto connection = std::make_shared<RemoteConnection>(QList<QUrl> { stub.origin() });
        RemoteStorage storage(connection);
        QCOMPARE(wait(storage.putFile(QStringLiteral("poems/x"), file.fileName())).state, TaskState::Success);
        // Exactly one request: the type is decided locally, not by a separate call.
        QCOMPARE(stub.requests().size(), 1);
        QCOMPARE(stub.requests().first().header("Content-Type"), type);
    }

    void callableTimeoutHolds()
    {
        // The callable's own time-out, not the connection's, ends the call.
        HttpStub stub;
        stub.neverAnswer();
        auto connection = std::make_shared<RemoteConnection>(QList<QUrl> { stub.origin() });
        // The connection's second time-out is 60000 ms. The elapsed bound of 30000 ms below can
        // only pass if the callable's 300 ms time-out ended the call.
        connection->setTimeouts(RemoteTimeouts { 2000ms, 60000ms });
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(codeOf([&] {
            wait(callRemote(
                connection, QStringLiteral("r"), QStringLiteral("slow"), HttpsCallableOptions { 300ms }, {}));
        }),
            QStringLiteral("deadline-exceeded"));
        QVERIFY(clock.elapsed() < 30000);
    }

    void errorBodiesKeepTheirCodes_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("rule refusal")
            << 403 << QByteArray(R"({"error":{"code":"permission-denied","message":"no"}})")
            << "permission-denied"
            << "no";
        QTest::newRow("callable's own code on a 400")
            << 400 << QByteArray(R"({"error":{"code":"failed-precondition","message":"m"}})")
            << "failed-precondition"
            << "m";
        QTest::newRow("rate limit") << 429
                                    << QByteArray(
                                           R"({"error":{"code":"resource-exhausted","message":"slow down"}})")
                                    << "resource-exhausted"
                                    << "slow down";
        // Each row below has no JSON error object, so the code comes from the status (502
        // unavailable, 404 not-found, 401 unauthenticated, 504 deadline-exceeded) and the message
        // names the status. A 200 whose body is not a JSON object is "internal".
        QTest::newRow("proxy page for 502") << 502 << QByteArray("<html>bad gateway</html>") << "unavailable"
                                            << "the server answered 502";
        QTest::newRow("bare 404") << 404 << QByteArray() << "not-found"
                                  << "the server answered 404";
        QTest::newRow("bare 401") << 401 << QByteArray("{}") << "unauthenticated"
                                  << "the server answered 401";
        QTest::newRow("bare 504") << 504 << QByteArray() << "deadline-exceeded"
                                  << "the server answered 504";
        QTest::newRow("not JSON on success") << 200 << QByteArray("hello") << "internal"
                                             << "the server's answer is not a JSON object";
    }
    void errorBodiesKeepTheirCodes()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, code);
        QFETCH(QString, message);
        HttpStub stub;
        stub.reply(status, body);
        RemoteFirestore store(std::make_shared<RemoteConnection>(QList<QUrl> { stub.origin() }));
        try {
            wait(store.getDocument({}, QStringLiteral("forum/a")));
            QFAIL("no error");
        } catch (const FirebaseException &error) {
            QCOMPARE(error.code(), code);
            QCOMPARE(error.message(), message);
        }
    }

    void callableErrorKeepsDetails()
    {
        HttpStub stub;
        stub.reply(
            400, R"({"error":{"code":"invalid-argument","message":"bad","details":{"field":"title"}}})");
        auto connection = std::make_shared<RemoteConnection>(QList<QUrl> { stub.origin() });
        try {
            wait(callRemote(connection, QStringLiteral("r"), QStringLiteral("f"), {}, {}));
            QFAIL("no error");
        } catch (const FirebaseException &error) {
            QCOMPARE(error.code(), QStringLiteral("invalid-argument"));
            QCOMPARE(
                error.details().toMap().value(QStringLiteral("field")).toString(), QStringLiteral("title"));
        }
    }

    void requestsCarryTheTokenAndTheWireForm()
    {
        HttpStub stub;
        // The tagged value {"$d":1.5} in the wire form must decode to a double in the document's
        // data.
        stub.reply(200, R"({"document":{"path":"forum/a","exists":true,"data":{"n":{"$d":1.5}}}})");
        auto connection = std::make_shared<RemoteConnection>(QList<QUrl> { stub.origin() });
        // Every request asks this source for the token it puts in the Authorization header.
        connection->setTokenSource([]() -> QCoro::Task<QString> { co_return QStringLiteral("id-token"); });
        RemoteFirestore store(connection);

        const RawDocument document = wait(store.getDocument({}, QStringLiteral("forum/a")));
        QVERIFY(document.exists);
        QCOMPARE(document.data.value(QStringLiteral("n")).typeId(), QMetaType::Double);
        QCOMPARE(stub.requests().last().url.path(), QStringLiteral("/v1/documents/get"));
        QCOMPARE(stub.requests().last().header("Authorization"), QByteArray("Bearer id-token"));

        stub.reply(200, "{}");
        wait(store.write({},
            WriteRequest { WriteKind::Update, QStringLiteral("forum/a"),
                { { QStringLiteral("likes"), FieldValue::increment(qint64(1)) } } }));
        const QJsonObject sent = QJsonDocument::fromJson(stub.requests().last().body).object();
        QCOMPARE(stub.requests().last().url.path(), QStringLiteral("/v1/documents/write"));
        QCOMPARE(sent.value(QStringLiteral("kind")).toString(), QStringLiteral("update"));
        // The increment sentinel is sent in its wire form, an object whose $sv is "increment", and
        // the write kind is sent as "update".
        QCOMPARE(sent.value(QStringLiteral("data"))
                     .toObject()
                     .value(QStringLiteral("likes"))
                     .toObject()
                     .value(QStringLiteral("$sv")),
            QJsonValue(QStringLiteral("increment")));

        // A bad path is refused here, as the embedded store refuses it, and never sent.
        const qsizetype before = stub.requests().size();
        // "forum" has one segment, so it names a collection, not a document. It is refused before
        // any request, which the unchanged count below shows.
        QCOMPARE(codeOf([&] { wait(store.getDocument({}, QStringLiteral("forum"))); }),
            QStringLiteral("invalid-argument"));
        QCOMPARE(stub.requests().size(), before);
    }

    void deadAddressIsSkipped()
    {
        HttpStub stub;
        stub.reply(200, R"({"count":3})");
        // The dead address comes first. The count still arrives from the second, and only one
        // request reached the stub.
        auto connection = std::make_shared<RemoteConnection>(QList<QUrl> { deadAddress(), stub.origin() });
        RemoteFirestore store(connection);
        QCOMPARE(wait(store.countQuery({}, QuerySpec { QStringLiteral("forum"), {}, {}, {}, {} })), 3);
        // The connection stays on the address that answered.
        QCOMPARE(connection->currentAddress(), stub.origin());
        QCOMPARE(stub.requests().size(), 1);
    }

    void storageUploadsAndLinks()
    {
        HttpStub stub;
        stub.reply(200, R"({"path":"poems/a b","size":5})");
        auto connection = std::make_shared<RemoteConnection>(QList<QUrl> { stub.origin() });
        const FirebaseStorage storage = FirebaseStorage::over(std::make_shared<RemoteStorage>(connection));
        QTemporaryFile file;
        QVERIFY(file.open());
        file.write("hello");
        file.flush();
        const TaskSnapshot uploaded = wait(
            storage.ref(QStringLiteral("poems")).child(QStringLiteral("a b")).putFile(file.fileName()));
        QCOMPARE(uploaded.state, TaskState::Success);
        // The space in "a b" goes out percent-encoded as %20 in the object path, and the body is
        // the file's raw bytes.
        QCOMPARE(
            stub.requests().last().url.path(QUrl::FullyEncoded), QStringLiteral("/v1/storage/o/poems/a%20b"));
        QCOMPARE(stub.requests().last().body, QByteArray("hello"));

        stub.reply(200, R"({"url":"/v1/storage/download/t0k3n"})");
        const QUrl link = wait(storage.ref(QStringLiteral("poems/a b")).getDownloadURL());
        // The server answers with a relative link, which is resolved against the origin it came
        // from.
        QCOMPARE(link, stub.origin().resolved(QUrl(QStringLiteral("/v1/storage/download/t0k3n"))));

        stub.reply(404, R"({"error":{"code":"not-found","message":"none"}})");
        // Storage calls report a missing object as "object-not-found", not the server's
        // "not-found".
        QCOMPARE(codeOf([&] { wait(storage.ref(QStringLiteral("poems/x")).remove()); }),
            QStringLiteral("object-not-found"));
        // A refused upload is an Error snapshot, as with the embedded storage.
        stub.reply(400, R"({"error":{"code":"invalid-argument","message":"too large"}})");
        // A refused upload does not throw: the awaited snapshot carries TaskState::Error.
        QCOMPARE(
            wait(storage.ref(QStringLiteral("poems/y")).putFile(file.fileName())).state, TaskState::Error);
    }

    // The bucket's own links are those of its server's addresses in the download form; the
    // recording rule of the server reads the form alone.
    void downloadLinksAreRecognised_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("object"); // empty: not a link of the form
        QTest::addColumn<bool>("ours");
        const QString own = QStringLiteral("http://127.0.0.1:8080");
        QTest::newRow("own") << own + "/v1/storage/download/poems/a%20b?token=t"
                             << "poems/a b" << true;
        QTest::newRow("second address") << "https://example.org:2/v1/storage/download/poems/x?token=t"
                                        << "poems/x" << true;
        QTest::newRow("another server") << "http://10.0.0.9:8080/v1/storage/download/poems/x?token=t"
                                        << "poems/x" << false;
        QTest::newRow("another port") << "http://127.0.0.1:8081/v1/storage/download/poems/x?token=t"
                                      << "poems/x" << false;
        QTest::newRow("no token") << own + "/v1/storage/download/poems/x"
                                  << "" << false;
        QTest::newRow("user name") << "http://u:p@127.0.0.1:8080/v1/storage/download/poems/x?token=t"
                                   << "" << false;
        QTest::newRow("other path") << own + "/v1/documents/poems/x?token=t"
                                    << "" << false;
        QTest::newRow("climbing") << own + "/v1/storage/download/poems/../users/x?token=t"
                                  << "" << false;
        QTest::newRow("other scheme") << "ftp://127.0.0.1:8080/v1/storage/download/poems/x?token=t"
                                      << "" << false;
        QTest::newRow("fragment") << own + "/v1/storage/download/poems/x?token=t#f"
                                  << "" << false;
    }
    void downloadLinksAreRecognised()
    {
        QFETCH(QString, link);
        QFETCH(QString, object);
        QFETCH(bool, ours);
        const QUrl url(link);
        // downloadLinkObject judges the form alone, so another server's or port's link still
        // yields its object. Links with no token, with user info, with another path, with "..",
        // with another scheme or with a fragment yield nothing.
        QCOMPARE(RemoteStorage::downloadLinkObject(url).value_or(QString()), object);
        // Two addresses. Only links whose scheme, host and port match one of them count as this
        // bucket's.
        auto connection = std::make_shared<RemoteConnection>(
            RemoteConnection::parseAddresses(QStringLiteral("http://127.0.0.1:8080, https://example.org:2")));
        const FirebaseStorage storage = FirebaseStorage::over(std::make_shared<RemoteStorage>(connection));
        QCOMPARE(storage.isDownloadUrl(url), ours);
        if (ours)
            QCOMPARE(storage.refFromURL(url).fullPath(), object);
        // Every server serves every object: a link of one is the same link at the others.
        QList<QUrl> others;
        if (ours && url.port() == 8080)
            others = { QUrl(QStringLiteral("https://example.org:2")
                + url.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority)) };
        else if (ours)
            others = { QUrl(QStringLiteral("http://127.0.0.1:8080")
                + url.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority)) };
        QCOMPARE(storage.otherLinksTo(url), others);
    }

    void addressesAreParsed_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("count");
        QTest::newRow("one") << "http://127.0.0.1:8080" << 1;
        QTest::newRow("two") << "http://127.0.0.1:1, https://example.org:2" << 2;
        QTest::newRow("file") << "file:documents.sqlite3" << 0;
        QTest::newRow("other scheme") << "ftp://127.0.0.1" << 0;
        QTest::newRow("no host") << "http://" << 0;
    }
    void addressesAreParsed()
    {
        QFETCH(QString, text);
        QFETCH(int, count);
        // Addresses are comma separated. Only http or https with a host count, so the file:, ftp
        // and host-less rows give 0.
        QCOMPARE(RemoteConnection::parseAddresses(text).size(), count);
    }

    void listenerWithoutServerFailsUnavailable()
    {
        auto connection = std::make_shared<RemoteConnection>(QList<QUrl> { deadAddress() });
        RemoteFirestore store(connection);
        QString code;
        store.listenDocument(
            {}, QStringLiteral("forum/a"), nullptr, [](const RawDocument &) {},
            [&](const FirebaseException &error) { code = error.code(); });
        // The error comes asynchronously through the error callback, so the test polls for up to
        // 10000 ms.
        QTRY_COMPARE_WITH_TIMEOUT(code, QStringLiteral("unavailable"), 10000);
    }

    void listenerResumesAfterADrop()
    {
        ListenStub server;
        auto connection = std::make_shared<RemoteConnection>(QList<QUrl> { server.origin() });
        connection->setTokenSource([]() -> QCoro::Task<QString> { co_return QStringLiteral("id-token"); });
        RemoteFirestore store(connection);
        // A first delay of 20 ms keeps the reconnection within the default QTRY wait.
        store.channel().setBackoff(RemoteBackoff { 20ms, 200ms, 20000ms });
        QList<QString> titles;
        const quint64 id
            = store.listenQuery({}, QuerySpec { QStringLiteral("forum"), {}, {}, 10, {} }, nullptr,
                [&](const QList<RawDocument> &docs) {
                    titles.append(docs.value(0).data.value(QStringLiteral("title")).toString());
                },
                {});

        // Authentication first, then the listener.
        QTRY_COMPARE(server.messagesOf(0, QStringLiteral("listen")).size(), 1);
        // The first message on a new connection is auth, carrying the source's token; listen
        // follows it.
        QCOMPARE(
            server.received.first().second.value(QStringLiteral("type")).toString(), QStringLiteral("auth"));
        QCOMPARE(server.received.first().second.value(QStringLiteral("token")).toString(),
            QStringLiteral("id-token"));
        // The id the client chose on the wire, which is not the id listenQuery returned. The
        // client reuses it after the reconnect, so the server addresses snapshots to it.
        const qint64 wireId
            = server.messagesOf(0, QStringLiteral("listen")).first().value(QStringLiteral("id")).toInteger();
        server.send(0, snapshot(wireId, QStringLiteral("first")));
        QTRY_COMPARE(titles, QList<QString> { QStringLiteral("first") });

        // The connection drops: the client comes back, authenticates and listens again.
        server.sockets.at(0)->abort();
        QTRY_COMPARE(server.messagesOf(1, QStringLiteral("listen")).size(), 1);
        QCOMPARE(server.messagesOf(1, QStringLiteral("auth")).size(), 1);
        QVERIFY(store.isListenerActive(id));
        // The same answer is not delivered twice; a changed one is.
        server.send(1, snapshot(wireId, QStringLiteral("first")));
        server.send(1, snapshot(wireId, QStringLiteral("changed while away")));
        QTRY_COMPARE(
            titles, (QList<QString> { QStringLiteral("first"), QStringLiteral("changed while away") }));

        // A renewed token is sent on the open connection; a new user gets a connection of its own.
        Q_EMIT connection->tokenRenewed();
        QTRY_COMPARE(server.messagesOf(1, QStringLiteral("auth")).size(), 2);
        // identityChanged makes the client open connection 2 and send listen again there.
        Q_EMIT connection->identityChanged();
        QTRY_COMPARE(server.messagesOf(2, QStringLiteral("listen")).size(), 1);

        // An error ends the listener.
        QString code;
        const quint64 second = store.listenDocument(
            {}, QStringLiteral("forum/b"), nullptr, [](const RawDocument &) {},
            [&](const FirebaseException &error) { code = error.code(); });
        QTRY_COMPARE(server.messagesOf(2, QStringLiteral("listen")).size(), 2);
        const qint64 secondWire
            = server.messagesOf(2, QStringLiteral("listen")).last().value(QStringLiteral("id")).toInteger();
        // An error aimed at the second listener's wire id ends that listener only; the first stays
        // active.
        server.send(2,
            QJsonObject { { QStringLiteral("type"), QStringLiteral("error") },
                { QStringLiteral("id"), secondWire },
                { QStringLiteral("code"), QStringLiteral("permission-denied") },
                { QStringLiteral("message"), QStringLiteral("no") } });
        QTRY_COMPARE(code, QStringLiteral("permission-denied"));
        QVERIFY(!store.isListenerActive(second));
        QVERIFY(store.isListenerActive(id));
    }

    // The server refuses the token (a new role revoked it): it says so before its listeners answer as
    // nobody. The listener hears none of that; once the identity service has renewed the token, it is
    // sent and the listener starts again under a new id, as the renewed user. A token that was not
    // renewed is not sent again: the listener then ends with what the server answers.
    void aRefusedTokenIsRenewedBeforeTheListenersStartAgain_data()
    {
        QTest::addColumn<bool>("renewed");
        QTest::newRow("renewed") << true;
        QTest::newRow("not renewed") << false;
    }
    void aRefusedTokenIsRenewedBeforeTheListenersStartAgain()
    {
        QFETCH(bool, renewed);
        ListenStub server;
        auto connection = std::make_shared<RemoteConnection>(QList<QUrl> { server.origin() });
        QString token = QStringLiteral("revoked");
        // Copied before co_return (GCC 12): docs/ARCHITECTURE.md.
        connection->setTokenSource([&token]() -> QCoro::Task<QString> { co_return QString(token); });
        // Runs when the connection reports the refusal. In the renewed row it switches the token,
        // so the client's next auth carries "renewed".
        connect(connection.get(), &RemoteConnection::tokenRefused, this, [&] {
            if (renewed)
                token = QStringLiteral("renewed");
        });
        RemoteFirestore store(connection);
        QList<QString> titles;
        QString code;
        const quint64 id = store.listenQuery(
            {}, QuerySpec { QStringLiteral("forum"), {}, {}, 10, {} }, nullptr,
            [&](const QList<RawDocument> &docs) {
                titles.append(docs.value(0).data.value(QStringLiteral("title")).toString());
            },
            [&](const FirebaseException &error) { code = error.code(); });
        QTRY_COMPARE(server.messagesOf(0, QStringLiteral("listen")).size(), 1);
        const qint64 before
            = server.messagesOf(0, QStringLiteral("listen")).first().value(QStringLiteral("id")).toInteger();
        server.send(0, snapshot(before, QStringLiteral("signed in")));
        QTRY_COMPARE(titles, QList<QString> { QStringLiteral("signed in") });

        // Without an id, the error concerns the whole connection (the refused token). With an id,
        // it concerns one listener.
        const auto error = [](std::optional<qint64> wire, const QString &why) {
            QJsonObject message { { QStringLiteral("type"), QStringLiteral("error") },
                { QStringLiteral("code"), why }, { QStringLiteral("message"), why } };
            if (wire)
                message.insert(QStringLiteral("id"), *wire);
            return message;
        };
        // The connection-wide refusal comes first, then the listener's permission-denied. The
        // listener does not report either, as the empty code in the renewed row shows.
        server.send(0, error(std::nullopt, QStringLiteral("unauthenticated")));
        server.send(0, error(before, QStringLiteral("permission-denied")));
        QTRY_COMPARE(server.messagesOf(0, QStringLiteral("listen")).size(), 2);
        const qint64 after
            = server.messagesOf(0, QStringLiteral("listen")).last().value(QStringLiteral("id")).toInteger();
        QVERIFY(after != before);
        // The old listener ends at the server before the caller changes there; the new one starts after.
        QList<QString> sent;
        // Flattens what the client sent into its type, plus its token where it has one. For
        // example, the first message reads "auth revoked".
        for (const auto &[socket, message] : std::as_const(server.received))
            sent.append(message.value(QStringLiteral("type")).toString()
                + (message.contains(QStringLiteral("token"))
                        ? QLatin1Char(' ') + message.value(QStringLiteral("token")).toString()
                        : QString()));
        // The client unlistens the old id before any new auth, then listens under a new id. In the
        // not-renewed row, no auth is sent again because the token did not change.
        const QList<QString> expected = renewed
            ? QList<QString> { QStringLiteral("auth revoked"), QStringLiteral("listen"),
                  QStringLiteral("unlisten"), QStringLiteral("auth renewed"), QStringLiteral("listen") }
            : QList<QString> { QStringLiteral("auth revoked"), QStringLiteral("listen"),
                  QStringLiteral("unlisten"), QStringLiteral("listen") };
        QCOMPARE(sent, expected);
        QCOMPARE(
            server.messagesOf(0, QStringLiteral("unlisten")).first().value(QStringLiteral("id")).toInteger(),
            before);

        // What still comes under the old id is left; the new id's answer is the listener's.
        server.send(0, snapshot(before, QStringLiteral("as nobody")));
        server.send(0, error(before, QStringLiteral("permission-denied")));
        if (renewed) {
            server.send(0, snapshot(after, QStringLiteral("renewed")));
            QTRY_COMPARE(titles, (QList<QString> { QStringLiteral("signed in"), QStringLiteral("renewed") }));
            QVERIFY(code.isEmpty());
            QVERIFY(store.isListenerActive(id));
        } else {
            // Without a renewal, the server's answer to the new id ends the listener, and no title
            // is added.
            server.send(0, error(after, QStringLiteral("permission-denied")));
            QTRY_COMPARE(code, QStringLiteral("permission-denied"));
            QCOMPARE(titles, QList<QString> { QStringLiteral("signed in") });
            QVERIFY(!store.isListenerActive(id));
        }
        // All of this happened on the first connection: the refusal led to no reconnect.
        QCOMPARE(server.sockets.size(), 1);
    }

    void topicsAreSubscribedAgainFromTheirOwnTimes()
    {
        ListenStub server;
        auto connection = std::make_shared<RemoteConnection>(QList<QUrl> { server.origin() });
        RemoteFirestore store(connection);
        RemoteListenChannel &channel = store.channel();
        channel.setBackoff(RemoteBackoff { 20ms, 200ms, 20000ms });
        QList<QJsonObject> pushed;
        connect(&channel, &RemoteListenChannel::topicMessage, this,
            [&](const QJsonObject &message) { pushed.append(message); });
        const qint64 margin = RemoteListenChannel::kCatchUpMarginMs;
        // Returns a topic's since, nullopt when its subscribe has none, and -1 when the topic was
        // not subscribed on that connection at all.
        const auto sinceOf = [&](int socket, const QString &topic) -> std::optional<qint64> {
            for (const QJsonObject &message : server.messagesOf(socket, QStringLiteral("subscribe")))
                if (message.value(QStringLiteral("topics")).toArray().contains(topic))
                    return message.contains(QStringLiteral("since"))
                        ? std::optional<qint64>(message.value(QStringLiteral("since")).toInteger())
                        : std::nullopt;
            return std::optional<qint64>(-1); // not subscribed on that connection
        };

        // Known from an earlier run: caught up on from a little before the last time, never
        // before the subscription; a new topic brings only what comes from now on.
        const qint64 t = 10 * margin;
        channel.subscribeTopics({ { QStringLiteral("old"), { t - 60000, t } },
            { QStringLiteral("recent"), { t - 1000, t } }, { QStringLiteral("new"), {} } });
        // One subscribe per topic, each with its own since. The auth is still the first message.
        QTRY_COMPARE(server.messagesOf(0, QStringLiteral("subscribe")).size(), 3);
        QCOMPARE(
            server.received.first().second.value(QStringLiteral("type")).toString(), QStringLiteral("auth"));
        QCOMPARE(sinceOf(0, QStringLiteral("old")), std::optional<qint64>(t - 60000));
        QCOMPARE(sinceOf(0, QStringLiteral("recent")), std::optional<qint64>(t - 1000));
        // A topic with no earlier times is subscribed without a since, so only messages from now
        // on arrive.
        QCOMPARE(sinceOf(0, QStringLiteral("new")), std::nullopt);

        // A pushed message is passed on as its inner message object through topicMessage.
        server.send(0,
            QJsonObject { { QStringLiteral("type"), QStringLiteral("message") },
                { QStringLiteral("message"),
                    QJsonObject { { QStringLiteral("messageId"), QStringLiteral("m1") } } } });
        QTRY_COMPARE(pushed.size(), 1);
        QCOMPARE(pushed.first().value(QStringLiteral("messageId")).toString(), QStringLiteral("m1"));
        const qint64 later = 20 * margin;
        // The server's subscribed reply sets the last time of the listed topics to later. A topic
        // with no first time, here new, also gets later as its first time.
        server.send(0,
            QJsonObject { { QStringLiteral("type"), QStringLiteral("subscribed") },
                { QStringLiteral("topics"), QJsonArray { QStringLiteral("new"), QStringLiteral("old") } },
                { QStringLiteral("time"), later } });
        QTRY_COMPARE(channel.topicTimes().value(QStringLiteral("new")),
            (RemoteListenChannel::TopicTimes { later, later }));
        QCOMPARE(channel.topicTimes().value(QStringLiteral("old")),
            (RemoteListenChannel::TopicTimes { t - 60000, later }));

        // Dropped: every topic again, each from its own times; an unsubscribed one no more.
        channel.unsubscribeTopics({ QStringLiteral("recent") });
        QTRY_COMPARE(server.messagesOf(0, QStringLiteral("unsubscribe")).size(), 1);
        server.sockets.at(0)->abort();
        QTRY_COMPARE(server.messagesOf(1, QStringLiteral("subscribe")).size(), 2);
        // After the drop, the since is the later of the first time and the last time less the
        // margin. For old, later - margin is 19 margins, which beats t - 60000. For new, the first
        // time later wins.
        QCOMPARE(sinceOf(1, QStringLiteral("old")), std::optional<qint64>(later - margin));
        QCOMPARE(sinceOf(1, QStringLiteral("new")), std::optional<qint64>(later));
        // recent was unsubscribed before the drop, so no subscribe carries it again.
        QCOMPARE(sinceOf(1, QStringLiteral("recent")), std::optional<qint64>(-1));
    }

    void reconnectionBacksOff()
    {
        ListenStub server;
        // Every connection is closed at once, so the client keeps reconnecting and each accept
        // time marks one retry.
        server.closeAtOnce = true;
        auto connection = std::make_shared<RemoteConnection>(QList<QUrl> { server.origin() });
        RemoteFirestore store(connection);
        // The first delay here is 40 ms. The comment below gives the ranges each retry draws from.
        store.channel().setBackoff(RemoteBackoff { 40ms, 5000ms, 20000ms });
        store.listenDocument({}, QStringLiteral("forum/a"), nullptr, [](const RawDocument &) {}, {});
        // Five accepts give four gaps. The fourth gap (accept 4 minus accept 3) is compared with
        // the first.
        QTRY_VERIFY_WITH_TIMEOUT(server.accepted.size() >= 5, 20000);
        // Delays drawn from [20, 40] ms at first and from [160, 320] ms at the fourth retry.
        const qint64 first = server.accepted.at(1) - server.accepted.at(0);
        const qint64 fourth = server.accepted.at(4) - server.accepted.at(3);
        QVERIFY2(fourth > first, qPrintable(QStringLiteral("%1 then %2 ms").arg(first).arg(fourth)));
        // 150 rather than 160 leaves some room for timer slack on the fourth retry's lower bound.
        QVERIFY(fourth >= 150);
    }
};

// Runs the slots under a QCoreApplication with no GUI. The .moc include is required for the
// Q_OBJECT class declared here.
QTEST_GUILESS_MAIN(RemoteClientTest)
#include "remote_client_test.moc"
