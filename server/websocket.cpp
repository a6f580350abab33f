// WebSocket frames (RFC 6455) over a QTcpSocket.
#include "websocket.h"

#include "logging.h"

#include <firebase/jwt.h>

#include <QCryptographicHash>
#include <QDebug>
#include <QStringDecoder>
#include <QTcpSocket>
#include <QtEndian>

namespace norvind::server {

namespace {

enum Opcode : quint8 {
    Continuation = 0x0,
    Text = 0x1,
    Binary = 0x2,
    Close = 0x8,
    Ping = 0x9,
    Pong = 0xA,
};

// How long a closing connection may take to fetch what was queued before its close frame.
constexpr int kCloseGraceMs = 10000;

bool isUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    static_cast<void>(QString(decoder(bytes)));
    return !decoder.hasError();
}

} // namespace

QByteArray WebSocket::handshake(const QByteArray &key)
{
    const QByteArray accept
        = QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", QCryptographicHash::Sha1)
              .toBase64();
    return "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
           "Sec-WebSocket-Accept: "
        + accept + "\r\n\r\n";
}

WebSocket::WebSocket(QTcpSocket *socket, QString client, WebSocketLimits limits, QObject *parent)
    : QObject(parent)
    , socket_(socket)
    , client_(std::move(client))
    , limits_(limits)
{
    connect(socket_, &QTcpSocket::readyRead, this, &WebSocket::read);
    connect(socket_, &QTcpSocket::bytesWritten, this, &WebSocket::written);
    connect(socket_, &QTcpSocket::disconnected, this, [this] {
        socket_ = nullptr;
        end();
    });
    pingTimer_.setInterval(limits_.pingIntervalMs);
    connect(&pingTimer_, &QTimer::timeout, this, &WebSocket::ping);
    pingTimer_.start();
    // Frames sent right behind the handshake.
    if (socket_->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &WebSocket::read, Qt::QueuedConnection);
}

WebSocket::~WebSocket()
{
    if (socket_ && !closing_) {
        socket_->disconnect(this);
        socket_->abort();
    }
}

void WebSocket::sendText(const QByteArray &utf8)
{
    if (!isOpen())
        return;
    // Written to the system first, as far as it takes it now, before the queue is judged.
    if (socket_->bytesToWrite() > 0 && socket_->bytesToWrite() + utf8.size() > limits_.maxQueuedBytes)
        socket_->flush();
    if (socket_->bytesToWrite() > 0 && closeIfUntaken(socket_->bytesToWrite() + utf8.size()))
        return;
    write(Text, utf8);
}

bool WebSocket::closeIfUntaken(qint64 untaken)
{
    if (!isOpen() || untaken <= limits_.maxQueuedBytes)
        return false;
    qCInfo(lcServer).noquote() << "closing the WebSocket of" << client_ << "with" << untaken
                               << "bytes it has not taken";
    close(PolicyViolation, "the client does not take its messages");
    return true;
}

void WebSocket::write(quint8 opcode, const QByteArray &payload)
{
    char head[10];
    qsizetype size = 2;
    head[0] = char(0x80 | opcode);
    if (payload.size() < 126) {
        head[1] = char(payload.size());
    } else if (payload.size() <= 0xFFFF) {
        head[1] = char(126);
        qToBigEndian<quint16>(quint16(payload.size()), head + 2);
        size = 4;
    } else {
        head[1] = char(127);
        qToBigEndian<quint64>(quint64(payload.size()), head + 2);
        size = 10;
    }
    // One write of the whole frame: a head written alone would take a fresh block of the socket's
    // buffer (the payload before it is kept there as it is, shared), a block per message.
    QByteArray frame;
    frame.reserve(size + payload.size());
    frame.append(head, size);
    frame.append(payload);
    socket_->write(frame);
}

void WebSocket::close(CloseCode code, const QByteArray &reason)
{
    if (!isOpen())
        return;
    QByteArray payload(2, Qt::Uninitialized);
    qToBigEndian<quint16>(quint16(code), payload.data());
    payload += reason.left(123);
    write(Close, payload);
    closing_ = true;
    pingTimer_.stop();
    QTcpSocket *socket = socket_;
    QTimer::singleShot(kCloseGraceMs, socket, &QTcpSocket::abort);
    socket->disconnectFromHost();
    Q_EMIT closed();
}

void WebSocket::end()
{
    pingTimer_.stop();
    if (socket_)
        socket_->abort();
    if (!closing_) {
        closing_ = true;
        Q_EMIT closed();
    }
}

void WebSocket::ping()
{
    if (!answered_) {
        qCInfo(lcServer).noquote() << "closing the WebSocket of" << client_ << "that did not answer its ping";
        end();
        return;
    }
    answered_ = false;
    pingPayload_ = firebase::jwt::randomBytes(8);
    write(Ping, pingPayload_);
}

void WebSocket::read()
{
    if (!socket_)
        return;
    if (closing_) {
        socket_->skip(socket_->bytesAvailable());
        return;
    }
    in_.append(socket_->readAll());
    while (takeFrame()) { }
}

bool WebSocket::takeFrame()
{
    if (closing_ || in_.size() < 2)
        return false;
    const auto b0 = quint8(in_.at(0));
    const auto b1 = quint8(in_.at(1));
    const bool fin = (b0 & 0x80) != 0;
    const quint8 opcode = b0 & 0x0F;
    quint64 length = b1 & 0x7F;
    qsizetype at = 2;
    // Every frame from a client is masked (RFC 6455 5.1); no extension was agreed.
    if ((b0 & 0x70) != 0 || (b1 & 0x80) == 0) {
        close(ProtocolError, "frames from a client are masked and use no reserved bits");
        return false;
    }
    if (length == 126) {
        if (in_.size() < 4)
            return false;
        length = qFromBigEndian<quint16>(in_.constData() + 2);
        at = 4;
    } else if (length == 127) {
        if (in_.size() < 10)
            return false;
        length = qFromBigEndian<quint64>(in_.constData() + 2);
        at = 10;
    }
    const bool isControl = (opcode & 0x08) != 0;
    if (isControl && (length > 125 || !fin)) {
        close(ProtocolError, "a control frame is whole and short");
        return false;
    }
    if (length > quint64(limits_.maxMessageBytes)
        || qint64(length) + message_.size() > limits_.maxMessageBytes) {
        close(TooBig, "the message is too large");
        return false;
    }
    if (in_.size() < at + 4 + qsizetype(length))
        return false;
    const char *mask = in_.constData() + at;
    QByteArray payload = in_.mid(at + 4, qsizetype(length));
    for (qsizetype i = 0; i < payload.size(); ++i)
        payload[i] = char(payload.at(i) ^ mask[i % 4]);
    in_.remove(0, at + 4 + qsizetype(length));

    if (isControl) {
        control(opcode, payload);
        return !closing_;
    }
    if (opcode == Continuation) {
        if (messageOpcode_ == 0) {
            close(ProtocolError, "a continuation of no message");
            return false;
        }
        message_ += payload;
    } else if (opcode == Text || opcode == Binary) {
        if (messageOpcode_ != 0) {
            close(ProtocolError, "a new message before the last one ended");
            return false;
        }
        messageOpcode_ = opcode;
        message_ = std::move(payload);
    } else {
        close(ProtocolError, "an unknown opcode");
        return false;
    }
    if (!fin)
        return true;
    const QByteArray message = std::exchange(message_, {});
    const quint8 kind = std::exchange(messageOpcode_, 0);
    if (kind == Text) {
        if (!isUtf8(message)) {
            close(InvalidData, "a text message is UTF-8");
            return false;
        }
        Q_EMIT textMessage(message);
    } else {
        Q_EMIT binaryMessage();
    }
    return !closing_;
}

void WebSocket::control(quint8 opcode, const QByteArray &payload)
{
    switch (opcode) {
    case Ping:
        write(Pong, payload);
        break;
    case Pong:
        // Only the answer to this server's own ping shows the client alive.
        if (!pingPayload_.isEmpty() && payload == pingPayload_)
            answered_ = true;
        break;
    case Close: {
        const quint16 code
            = payload.size() >= 2 ? qFromBigEndian<quint16>(payload.constData()) : quint16(Normal);
        // Answered with the same code; the client then closes its end.
        close(code == 1005 || code == 1006 || code == 1015 ? Normal : static_cast<CloseCode>(code), {});
        break;
    }
    default:
        close(ProtocolError, "an unknown control frame");
        break;
    }
}

} // namespace norvind::server
