// HTTP/1.1 over the listening socket, bounded against clients that do not play along: a request's
// head and body each arrive within a time-out, nothing over a route's body limit is read (413, and
// the connection is closed), a connection with no request in flight is closed after an idle time,
// one request is read at a time (answers leave in request order) and the next only while at most a
// window of answers waits for the client, streamed answers are written as the client takes them,
// heads are read by the rules of RFC 9112 (server/README.md says what is refused), connections are
// capped per client address and in all (below the descriptor limit). WebSocket upgrades are handed
// over as a WebSocket.
#pragma once

#include "http_message.h"
#include "websocket.h"

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QTcpServer>

#include <functional>

namespace norvind::server {

struct TransportLimits {
    qsizetype maxHeadBytes = 16 * 1024; // request line and headers
    int headTimeoutMs = 15000; // from the first byte of a request to the end of its head
    int bodyTimeoutMs = 60000; // the longest pause while a body arrives
    int idleTimeoutMs = 75000; // a keep-alive connection with no request in flight
    int maxConnectionsPerAddress = 128;
    int maxConnections = 4000; // in all; kept below the descriptor limit
    WebSocketLimits webSocket;
    // The proxies whose X-Forwarded-For names the client (addresses or subnets).
    QList<QPair<QHostAddress, int>> trustedProxies;
};

// What the transport asks of the routes.
class HttpHandler {
public:
    virtual ~HttpHandler() = default;
    // The largest body the request may carry (its head known).
    virtual qint64 bodyLimit(const HttpRequest &request) const = 0;
    // Answers the request by calling answer once (perhaps later); answer does nothing once the
    // connection is gone.
    virtual void handle(HttpRequest request, std::function<void(HttpReply)> answer) = 0;
    // Whether the request may become a WebSocket; then takes the WebSocket.
    virtual bool acceptsWebSocket(const HttpRequest &request) const = 0;
    virtual void webSocket(WebSocket *socket, const HttpRequest &request) = 0;
};

class HttpTransport : public QTcpServer {
    Q_OBJECT
public:
    HttpTransport(HttpHandler &handler, TransportLimits limits, QObject *parent = nullptr);
    ~HttpTransport() override;

    // The client's address of a request that came from peer: the rightmost address of its
    // X-Forwarded-For that is not a trusted proxy when the peer is one; else the peer.
    QString clientAddress(const QHostAddress &peer, const HttpRequest &request) const;
    bool isTrustedProxy(const QHostAddress &address) const;

    const TransportLimits &limits() const { return limits_; }
    HttpHandler &handler() { return handler_; }
    // A connection (or its WebSocket) has ended; its slot is free.
    void release(const QString &peer);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    HttpHandler &handler_;
    TransportLimits limits_;
    QHash<QString, int> perAddress_;
    int open_ = 0;
};

// Turns the "--trusted-proxy" values (each an address, a subnet or a comma-separated list of them)
// into the limits' list; throws std::invalid_argument naming a value that is neither.
QList<QPair<QHostAddress, int>> parseTrustedProxies(const QStringList &values);

} // namespace norvind::server
