/*
 * Runs a local QHttpServer with no routes, so its missing handler takes every request: it logs the
 * request, asks the current handler for a reply, and either writes that reply or keeps the
 * responder open. reply, setHandler and neverAnswer replace the handler for later requests only.
 */
#include "support/http_stub.h"

#include <QHttpServerRequest>
#include <QHttpServerResponse>

#include <stdexcept>

namespace norvind::testing {

QByteArray HttpStub::Request::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

HttpStub::HttpStub()
{
    // Until a test sets another handler, every request gets status 200 with an empty body.
    reply(200, {});
    // No routes: every request reaches this handler, whatever its path.
    server_.setMissingHandler([this](const QHttpServerRequest &request, QHttpServerResponder &&responder) {
        requests_.append(Request { request.url(), request.headers(), request.body() });
        // Logged before the handler runs, so requests() already holds the request being answered.
        const std::optional<Reply> reply = handler_(requests_.last());
        if (!reply) {
            // Kept alive so the connection stays open and unanswered until the stub is destroyed.
            held_.push_back(std::make_unique<QHttpServerResponder>(std::move(responder)));
            return;
        }
        QHttpServerResponse response(
            reply->contentType, reply->body, QHttpServerResponse::StatusCode(reply->status));
        response.addHeaders(reply->headers);
        response.write(std::move(responder));
    });
    port_ = server_.listen(QHostAddress::LocalHost, 0);
    if (port_ == 0)
        throw std::runtime_error("the HTTP stub cannot listen on 127.0.0.1");
}

HttpStub::~HttpStub() = default;

bool HttpStub::serves(const QUrl &url) const
{
    const QUrl own = origin();
    // Path and query are ignored; a host written as localhost would not match 127.0.0.1.
    return url.scheme() == own.scheme() && url.host() == own.host() && url.port() == own.port();
}

QUrl HttpStub::origin() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port_));
}

void HttpStub::reply(int status, QByteArray body)
{
    Reply fixed;
    fixed.status = status;
    fixed.body = std::move(body);
    handler_ = [fixed](const Request &) { return std::optional<Reply>(fixed); };
}

void HttpStub::neverAnswer()
{
    handler_ = [](const Request &) { return std::optional<Reply>(); };
}

} // namespace norvind::testing
