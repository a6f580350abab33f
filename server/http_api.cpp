// The route table and the run of one request: rate limit, handler, errors worded for the client.
#include "http_api.h"

#include "client_error.h"
#include "listen_session.h"
#include "logging.h"
#include "object_store.h"
#include "routes.h"

#include <QDebug>

namespace norvind::server {

namespace {

using Handler = QCoro::Task<HttpReply> (*)(Services &, Call);

enum class Form {
    Exact, // the path is the prefix
    Segments, // the prefix and then `segments` non-empty segments, the handler's arguments
    Rest, // the prefix and then anything, one argument
};

struct Route {
    const char *method;
    const char *prefix;
    Form form;
    int segments;
    Handler handler;
    // The largest body; 0: the limit of requests (Limits::maxBodyBytes).
    qint64 bodyLimit = 0;
};

QCoro::Task<HttpReply> health(Services &, Call)
{
    co_return json({});
}

const Route kRoutes[] = {
    { "POST", "/v1/documents/", Form::Segments, 1, &documentsRoute },
    { "POST", "/v1/auth/", Form::Segments, 1, &identityRoute },
    { "POST", "/v1/functions/", Form::Segments, 2, &functionRoute },
    { "GET", "/v1/storage/download/", Form::Rest, 0, &downloadRoute },
    { "PUT", "/v1/storage/o/", Form::Rest, 0, &uploadRoute, ObjectStore::kMaxObjectBytes },
    { "DELETE", "/v1/storage/o/", Form::Rest, 0, &deleteObjectRoute },
    { "POST", "/v1/storage/url", Form::Exact, 0, &downloadUrlRoute },
    { "GET", "/v1/health", Form::Exact, 0, &health },
};

// HEAD is served as GET; the transport leaves the content out.
bool takes(const Route &route, const QByteArray &method)
{
    return method == route.method || (method == "HEAD" && qstrcmp(route.method, "GET") == 0);
}

// The route of the request and the arguments it takes from the path; none when no route fits.
const Route *match(const HttpRequest &request, QStringList *args)
{
    for (const Route &route : kRoutes) {
        if (!takes(route, request.method) || !request.path.startsWith(QLatin1String(route.prefix)))
            continue;
        const QString rest = request.path.mid(qsizetype(qstrlen(route.prefix)));
        switch (route.form) {
        case Form::Exact:
            if (!rest.isEmpty())
                continue;
            break;
        case Form::Segments: {
            const QStringList parts = rest.split(QLatin1Char('/'));
            if (parts.size() != route.segments || parts.contains(QString()))
                continue;
            if (args)
                *args = parts;
            break;
        }
        case Form::Rest:
            if (args)
                *args = QStringList { rest };
            break;
        }
        return &route;
    }
    return nullptr;
}

QCoro::Task<HttpReply> run(Services &s, const Route *route, Call call)
{
    if (!route)
        noSuchRequest();
    if (route->handler != &health) {
        // The rate is counted per verified caller, else per client address.
        std::optional<firebase::CallerIdentity> caller;
        try {
            caller = callerOf(s, call);
        } catch (const firebase::FirebaseException &) {
            caller.reset(); // refused by the request's own check
        }
        if (!s.rateLimiter->allow(caller ? caller->uid : call.request.client))
            fail("resource-exhausted", QStringLiteral("Too many requests; slow down."));
    }
    auto t = route->handler(s, std::move(call));
    co_return co_await t;
}

QCoro::Task<void> serve(Services &s, Call call, std::function<void(HttpReply)> answer)
{
    const QString request
        = QStringLiteral("the request for %1 from %2").arg(call.request.path, call.request.client);
    HttpReply reply;
    try {
        const Route *route = match(call.request, &call.args);
        auto running = run(s, route, std::move(call));
        reply = co_await running;
    } catch (const std::exception &e) {
        reply = errorReply(clientError(e, request));
    }
    answer(std::move(reply));
}

} // namespace

HttpApi::HttpApi(Services &services, TransportLimits limits, QObject *parent)
    : QObject(parent)
    , services_(services)
    , transport_(*this, std::move(limits), this)
{ }

quint16 HttpApi::start(const QHostAddress &address, quint16 port)
{
    if (!transport_.listen(address, port)) {
        qCCritical(lcServer).noquote()
            << "cannot listen on" << address.toString() << port << ":" << transport_.errorString();
        return 0;
    }
    // Links name the address the server listens on unless told otherwise; a request's Host header
    // is the client's word and never goes into a link.
    if (services_.publicUrl.isEmpty()) {
        const QString host = address.protocol() == QAbstractSocket::IPv6Protocol
            ? QLatin1Char('[') + address.toString() + QLatin1Char(']')
            : address.toString();
        services_.publicUrl = QStringLiteral("http://%1:%2").arg(host).arg(transport_.serverPort());
        if (address == QHostAddress::Any || address == QHostAddress::AnyIPv4
            || address == QHostAddress::AnyIPv6)
            qCWarning(lcServer).noquote() << "download links name" << services_.publicUrl
                                          << "; give --public-url with the address clients reach";
    }
    return transport_.serverPort();
}

qint64 HttpApi::bodyLimit(const HttpRequest &request) const
{
    const Route *route = match(request, nullptr);
    return route && route->bodyLimit > 0 ? route->bodyLimit : services_.limits.maxBodyBytes;
}

void HttpApi::handle(HttpRequest request, std::function<void(HttpReply)> answer)
{
    Call call;
    call.request = std::move(request);
    serve(services_, std::move(call), std::move(answer));
}

bool HttpApi::acceptsWebSocket(const HttpRequest &request) const
{
    return request.path == QLatin1String("/v1/listen");
}

void HttpApi::webSocket(WebSocket *socket, const HttpRequest &)
{
    new ListenSession(socket, services_, this);
}

} // namespace norvind::server
