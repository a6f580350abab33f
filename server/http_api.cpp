// Routes of the protocol's HTTP requests; each runs as a coroutine and answers when it ends.
#include "http_api.h"

#include "client_error.h"
#include "listen_session.h"
#include "logging.h"
#include "object_store.h"

#include <firebase/document_codec.h>
#include <firebase/functions.h>
#include <firebase/remote/wire_codec.h>

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QTcpSocket>
#include <QUrlQuery>
#include <QWebSocket>

#include <memory>

namespace norvind::server {

using firebase::CallerIdentity;
using firebase::FirebaseException;
using Method = QHttpServerRequest::Method;

namespace {

// Room for the largest upload and its headers; a request that outgrows it stalls and is closed by
// its time-out instead of filling memory.
constexpr qint64 kSocketBufferBytes = ObjectStore::kMaxObjectBytes + 64 * 1024;

struct Call {
    Method method = Method::Unknown;
    QString path;
    QUrlQuery query;
    QByteArray body;
    QByteArray authorization;
    QByteArray contentType;
    QByteArray range;
    QByteArray host;
    QString peer;
    // The bearer token checked once per request (a signature check is the costliest step of a
    // small read); refused keeps the refusal for the request's own check.
    bool verified = false;
    std::optional<CallerIdentity> caller;
    std::optional<FirebaseException> refused;
};

struct Reply {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    QList<QPair<QByteArray, QByteArray>> headers;
};

[[noreturn]] void fail(const char *code, const QString &message)
{
    throw FirebaseException(QString::fromLatin1(code), message);
}

QByteArray header(const QHttpServerRequest &request, const char *name)
{
    for (const auto &[key, value] : request.headers())
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

Reply json(const QJsonObject &object, int status = 200)
{
    Reply reply;
    reply.status = status;
    reply.body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    return reply;
}

Reply errorReply(const FirebaseException &error)
{
    int status = firebase::wire::httpStatus(error.code());
    if (error.code() == QLatin1String("out-of-range"))
        status = 416;
    return json(QJsonObject { { QStringLiteral("error"), firebase::wire::encodeError(error) } }, status);
}

QJsonObject parseBody(const Call &call)
{
    QJsonParseError error {};
    const QJsonDocument doc = QJsonDocument::fromJson(call.body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        fail("invalid-argument", QStringLiteral("The body is not a JSON object."));
    return doc.object();
}

QString textField(const QJsonObject &body, const char *key)
{
    const QJsonValue value = body.value(QLatin1String(key));
    if (!value.isString())
        fail("invalid-argument", QStringLiteral("\"%1\" must be a text").arg(QLatin1String(key)));
    return value.toString();
}

QJsonObject queryField(const QJsonObject &body)
{
    const QJsonValue value = body.value(QStringLiteral("query"));
    if (!value.isObject())
        fail("invalid-argument", QStringLiteral("\"query\" must be an object"));
    return value.toObject();
}

std::optional<CallerIdentity> callerOf(const Services &services, Call &call)
{
    if (!call.verified) {
        call.verified = true;
        try {
            if (!call.authorization.isEmpty() && !call.authorization.startsWith("Bearer "))
                fail("unauthenticated", QStringLiteral("The request does not carry a valid ID token."));
            if (!call.authorization.isEmpty())
                call.caller = services.identity->verify(call.authorization.mid(7).trimmed());
        } catch (const FirebaseException &error) {
            call.refused = error;
        }
    }
    if (call.refused)
        throw *call.refused;
    return call.caller;
}

const CallerIdentity &requireCaller(const std::optional<CallerIdentity> &caller)
{
    if (!caller)
        fail("unauthenticated", QStringLiteral("The request does not carry a valid ID token."));
    return *caller;
}

QCoro::Task<Reply> identity(Services &s, Call call, QString action)
{
    IdentityService &id = *s.identity;
    const QJsonObject body = call.body.isEmpty() ? QJsonObject() : parseBody(call);
    QJsonObject out;
    if (action == QLatin1String("signIn")) {
        auto t = id.signIn(body);
        out = co_await t;
    } else if (action == QLatin1String("refresh")) {
        auto t = id.refresh(body);
        out = co_await t;
    } else if (action == QLatin1String("signOut")) {
        auto t = id.signOut(body);
        out = co_await t;
    } else {
        const CallerIdentity caller = requireCaller(callerOf(s, call));
        if (action == QLatin1String("reauthenticate")) {
            auto t = id.reauthenticate(caller, body);
            out = co_await t;
        } else if (action == QLatin1String("updateProfile")) {
            auto t = id.updateProfile(caller, body);
            out = co_await t;
        } else if (action == QLatin1String("delete")) {
            auto t = id.deleteUser(caller);
            out = co_await t;
        } else {
            fail("not-found", QStringLiteral("No such request."));
        }
    }
    co_return json(out);
}

QCoro::Task<Reply> documents(Services &s, Call call, QString action)
{
    const firebase::RequestContext context { callerOf(s, call), false };
    const QJsonObject body = parseBody(call);
    firebase::FirestoreBackend &store = *s.store;
    if (action == QLatin1String("get")) {
        auto t = store.getDocument(context, textField(body, "path"));
        const firebase::RawDocument doc = co_await t;
        co_return json({ { QStringLiteral("document"), firebase::wire::encodeDocument(doc) } });
    }
    if (action == QLatin1String("query")) {
        auto t = store.runQuery(context, firebase::wire::decodeQuery(queryField(body)));
        const QList<firebase::RawDocument> docs = co_await t;
        QJsonArray out;
        for (const firebase::RawDocument &doc : docs)
            out.append(firebase::wire::encodeDocument(doc));
        co_return json({ { QStringLiteral("documents"), out } });
    }
    if (action == QLatin1String("count")) {
        auto t = store.countQuery(context, firebase::wire::decodeQuery(queryField(body)));
        const qint64 count = co_await t;
        co_return json({ { QStringLiteral("count"), count } });
    }
    if (action == QLatin1String("write")) {
        auto t = store.write(context, firebase::wire::decodeWrite(body));
        co_await t;
        co_return json({});
    }
    fail("not-found", QStringLiteral("No such request."));
}

QCoro::Task<Reply> callFunction(Services &s, Call call, QString region, QString name)
{
    const firebase::CallableContext context { callerOf(s, call) };
    const QJsonObject body = parseBody(call);
    const QVariant data = firebase::codec::fromJson(body.value(QStringLiteral("data")));
    auto t = firebase::callRegistered(region, name, context, data);
    const firebase::HttpsCallableResult result = co_await t;
    QJsonValue out;
    try {
        out = firebase::codec::toJson(firebase::codec::normalise(result.data));
    } catch (const FirebaseException &e) {
        qCWarning(lcServer).noquote()
            << "callable" << name << "answered a value that has no JSON form:" << e.what();
        fail("internal", QStringLiteral("INTERNAL"));
    }
    co_return json({ { QStringLiteral("result"), out } });
}

QString baseUrl(const Services &s, const Call &call)
{
    if (!s.publicUrl.isEmpty())
        return s.publicUrl;
    return QStringLiteral("http://") + QString::fromLatin1(call.host);
}

QCoro::Task<Reply> storage(Services &s, Call call)
{
    static const QString objectPrefix = QStringLiteral("/v1/storage/o/");
    static const QString downloadPrefix = QStringLiteral("/v1/storage/download/");
    ObjectStore &objects = *s.objects;
    if (call.path.startsWith(downloadPrefix) && call.method == Method::Get) {
        auto t = objects.read(call.path.mid(downloadPrefix.size()),
            call.query.queryItemValue(QStringLiteral("token")), call.range);
        const ObjectStore::Download download = co_await t;
        Reply reply;
        reply.body = download.bytes;
        reply.contentType = download.contentType.toUtf8();
        reply.headers.append(qMakePair(QByteArray("Accept-Ranges"), QByteArray("bytes")));
        if (download.partial) {
            reply.status = 206;
            reply.headers.append(qMakePair(QByteArray("Content-Range"),
                QStringLiteral("bytes %1-%2/%3")
                    .arg(download.from)
                    .arg(download.from + download.bytes.size() - 1)
                    .arg(download.size)
                    .toLatin1()));
        }
        co_return reply;
    }
    const std::optional<CallerIdentity> caller = callerOf(s, call);
    if (call.path == QLatin1String("/v1/storage/url") && call.method == Method::Post) {
        const QString path = ObjectStore::normalisePath(textField(parseBody(call), "path"));
        auto t = objects.downloadToken(caller, path);
        const QString token = co_await t;
        const QString url = baseUrl(s, call) + downloadPrefix
            + QString::fromLatin1(QUrl::toPercentEncoding(path, "/")) + QStringLiteral("?token=") + token;
        co_return json({ { QStringLiteral("url"), url } });
    }
    if (call.path.startsWith(objectPrefix)) {
        const QString path = call.path.mid(objectPrefix.size());
        if (call.method == Method::Put) {
            auto t = objects.put(caller, path, call.body, QString::fromLatin1(call.contentType));
            co_return json(co_await t);
        }
        if (call.method == Method::Delete) {
            auto t = objects.remove(caller, path);
            co_await t;
            co_return json({});
        }
    }
    fail("not-found", QStringLiteral("No such request."));
}

QCoro::Task<Reply> route(Services &s, Call call)
{
    const QStringList parts = call.path.split(QLatin1Char('/'));
    // parts: "", "v1", area, ...
    const QString area = parts.value(2);
    const bool isUpload = area == QLatin1String("storage") && call.method == Method::Put;
    const qsizetype limit = isUpload ? ObjectStore::kMaxObjectBytes : s.limits.maxBodyBytes;
    if (call.body.size() > limit) {
        Reply reply = errorReply(FirebaseException(QStringLiteral("invalid-argument"),
            QStringLiteral("The request body is larger than %1 bytes.").arg(limit)));
        reply.status = 413;
        co_return reply;
    }
    if (parts.value(1) != QLatin1String("v1"))
        fail("not-found", QStringLiteral("No such request."));
    if (area == QLatin1String("health") && parts.size() == 3 && call.method == Method::Get)
        co_return json({});
    // The rate is counted per verified caller, else per peer address.
    std::optional<CallerIdentity> caller;
    try {
        caller = callerOf(s, call);
    } catch (const FirebaseException &) {
        caller.reset(); // refused below, by the request's own check
    }
    if (!s.rateLimiter->allow(caller ? caller->uid : call.peer))
        fail("resource-exhausted", QStringLiteral("Too many requests; slow down."));
    if (area == QLatin1String("storage")) {
        auto t = storage(s, std::move(call));
        co_return co_await t;
    }
    if (call.method != Method::Post)
        fail("not-found", QStringLiteral("No such request."));
    if (area == QLatin1String("auth") && parts.size() == 4) {
        auto t = identity(s, std::move(call), parts.at(3));
        co_return co_await t;
    }
    if (area == QLatin1String("documents") && parts.size() == 4) {
        auto t = documents(s, std::move(call), parts.at(3));
        co_return co_await t;
    }
    if (area == QLatin1String("functions") && parts.size() == 5) {
        auto t = callFunction(s, std::move(call), parts.at(3), parts.at(4));
        co_return co_await t;
    }
    fail("not-found", QStringLiteral("No such request."));
}

void send(QHttpServerResponder &responder, const Reply &reply)
{
    responder.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(reply.status));
    responder.writeHeader("Content-Type", reply.contentType);
    responder.writeHeader("Content-Length", QByteArray::number(reply.body.size()));
    for (const auto &[key, value] : reply.headers)
        responder.writeHeader(key, value);
    responder.writeBody(reply.body);
}

QCoro::Task<void> serve(
    Services &s, Call call, std::unique_ptr<QHttpServerResponder> responder, QPointer<QTcpSocket> socket)
{
    Reply reply;
    const QString request = QStringLiteral("the request for ") + call.path;
    try {
        auto routing = route(s, std::move(call));
        reply = co_await routing;
    } catch (const std::exception &e) {
        reply = errorReply(clientError(e, request));
    }
    if (socket && socket->state() == QAbstractSocket::ConnectedState)
        send(*responder, reply);
}

// Sockets whose read buffer is bounded (see kSocketBufferBytes).
class BoundedTcpServer : public QTcpServer {
public:
    using QTcpServer::QTcpServer;

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        socket->setReadBufferSize(kSocketBufferBytes);
        addPendingConnection(socket);
    }
};

} // namespace

HttpApi::HttpApi(Services &services, QObject *parent)
    : QAbstractHttpServer(parent)
    , services_(services)
{
    connect(this, &QAbstractHttpServer::newWebSocketConnection, this, &HttpApi::acceptWebSockets);
}

quint16 HttpApi::start(const QHostAddress &address, quint16 port)
{
    auto *tcp = new BoundedTcpServer(this);
    if (!tcp->listen(address, port)) {
        qCCritical(lcServer).noquote()
            << "cannot listen on" << address.toString() << port << ":" << tcp->errorString();
        delete tcp;
        return 0;
    }
    bind(tcp);
    return tcp->serverPort();
}

bool HttpApi::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    // Qt HttpServer asks first whether a WebSocket upgrade is wanted: true hands the socket over.
    if (header(request, "upgrade").compare("websocket", Qt::CaseInsensitive) == 0)
        return request.url().path() == QLatin1String("/v1/listen");
    Call call;
    call.method = request.method();
    call.path = request.url().path(QUrl::FullyDecoded);
    call.query = QUrlQuery(request.url());
    call.body = request.body();
    call.authorization = header(request, "authorization");
    call.contentType = header(request, "content-type");
    call.range = header(request, "range");
    call.host = header(request, "host");
    call.peer = socket->peerAddress().toString();
    serve(services_, std::move(call), std::make_unique<QHttpServerResponder>(makeResponder(request, socket)),
        QPointer<QTcpSocket>(socket));
    return true;
}

void HttpApi::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    QHttpServerResponder responder = makeResponder(request, socket);
    send(responder,
        errorReply(FirebaseException(QStringLiteral("not-found"), QStringLiteral("No such request."))));
}

void HttpApi::acceptWebSockets()
{
    while (std::unique_ptr<QWebSocket> socket = nextPendingWebSocketConnection()) {
        if (socket->requestUrl().path() != QLatin1String("/v1/listen")) {
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("no such path"));
            socket.release()->deleteLater();
            continue;
        }
        new ListenSession(std::move(socket), services_, this);
    }
}

} // namespace norvind::server
