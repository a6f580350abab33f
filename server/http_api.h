// The protocol of server/README.md over the HTTP transport: a table of routes (method, path form,
// body limit, handler), each request run with the caller its bearer token names and counted by the
// rate limit; WebSocket upgrades of /v1/listen become a ListenSession.
#pragma once

#include "http_transport.h"
#include "services.h"

#include <QObject>

namespace norvind::server {

class HttpApi : public QObject, public HttpHandler {
    Q_OBJECT
public:
    HttpApi(Services &services, TransportLimits limits, QObject *parent = nullptr);
    // Listens on the address and port (0: one the system picks); returns the port, 0 on failure.
    quint16 start(const QHostAddress &address, quint16 port);

    qint64 bodyLimit(const HttpRequest &request) const override;
    void handle(HttpRequest request, std::function<void(HttpReply)> answer) override;
    bool acceptsWebSocket(const HttpRequest &request) const override;
    void webSocket(WebSocket *socket, const HttpRequest &request) override;

private:
    Services &services_;
    HttpTransport transport_;
};

} // namespace norvind::server
