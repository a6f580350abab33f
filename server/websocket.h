// The server's side of one WebSocket (RFC 6455) over an upgraded connection: text messages in and
// out, bounded both ways. A message over the limit closes with 1009, a frame the client did not mask
// (or otherwise malformed) with 1002, text that is not UTF-8 with 1007. A client's close frame is
// answered with its own code, or with 1002 when that code may not be sent on the wire, and with 1007
// when its reason is not UTF-8. Messages not yet taken by the client are bounded too: past the bound
// the connection is closed with 1008 rather than queue more.
// The server pings at an interval with a payload of its own; a connection whose client has not
// answered the last ping with that payload by the next is closed.
#pragma once

#include "http_message.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <QTcpSocket>

#include <optional>

namespace norvind::server {

struct WebSocketLimits {
    qint64 maxMessageBytes = 1 << 20;
    qint64 maxQueuedBytes = 8 << 20; // written but not yet taken by the client
    int pingIntervalMs = 20000;
};

class WebSocket : public QObject {
    Q_OBJECT
public:
    enum CloseCode : quint16 {
        Normal = 1000,
        ProtocolError = 1002,
        InvalidData = 1007,
        PolicyViolation = 1008,
        TooBig = 1009,
        TryAgainLater = 1013,
    };

    // The answer to a request that asks to become a WebSocket (RFC 6455 4.2).
    struct Handshake {
        int status = 101; // else 400 (malformed) or 426 (a version other than 13)
        QByteArray head; // with 101: the answer, sent as it is
        QString refusal; // otherwise: why
        QList<QPair<QByteArray, QByteArray>> headers; // otherwise: sent with the refusal
    };
    // Nothing when the request does not ask for one: no "websocket" in its Upgrade, or an HTTP/1.0
    // request, whose Upgrade is ignored (RFC 9110 7.8).
    static std::optional<Handshake> handshake(const HttpRequest &request);

    // Takes over the connected socket, whose handshake has been answered; client: its address.
    WebSocket(QTcpSocket *socket, QString client, WebSocketLimits limits, QObject *parent = nullptr);
    ~WebSocket() override;

    const QString &client() const { return client_; }
    bool isOpen() const { return socket_ != nullptr && !closing_; }
    // Sends one text message of UTF-8; nothing once closing.
    void sendText(const QByteArray &utf8);
    // Bytes written that the system has not taken yet (it takes them as the client reads).
    qint64 bytesToWrite() const { return socket_ ? socket_->bytesToWrite() : 0; }
    // Closes the connection (1008) when untaken, the bytes of messages the client has been due and
    // not taken (also those held back and those never sent as newer ones replaced them), pass the
    // bound; true when it did.
    bool closeIfUntaken(qint64 untaken);
    // Sends the close frame, lets the client take what was queued before it and ends the connection.
    void close(CloseCode code, const QByteArray &reason);

Q_SIGNALS:
    void textMessage(const QByteArray &utf8);
    void binaryMessage();
    // Once: the connection has ended or is closing; nothing more is received or sent.
    void closed();
    // The system has taken some of what was written.
    void written();

private:
    void read();
    // Handles the frames that have arrived whole; false once the connection is closing.
    bool takeFrame();
    void control(quint8 opcode, const QByteArray &payload);
    void write(quint8 opcode, const QByteArray &payload);
    void ping();
    void end();

    QPointer<QTcpSocket> socket_;
    QString client_;
    WebSocketLimits limits_;
    QByteArray in_; // received, not yet a whole frame
    QByteArray message_; // fragments of a message so far
    quint8 messageOpcode_ = 0;
    QTimer pingTimer_;
    QByteArray pingPayload_;
    bool answered_ = true;
    bool closing_ = false;
};

} // namespace norvind::server
