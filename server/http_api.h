// The HTTP/1.1 side of the protocol of server/README.md on Qt HttpServer: identity, documents,
// callable functions and object storage, each request run with the caller its bearer token names;
// WebSocket upgrades of /v1/listen are handed to a ListenSession.
#pragma once

#include "services.h"

#include <QAbstractHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QTcpServer>

namespace norvind::server {

class HttpApi : public QAbstractHttpServer {
    Q_OBJECT
public:
    explicit HttpApi(Services &services, QObject *parent = nullptr);
    // Listens on the address and port (0: one the system picks); returns the port, 0 on failure.
    quint16 start(const QHostAddress &address, quint16 port);

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    void acceptWebSockets();
    Services &services_;
};

} // namespace norvind::server
