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

// Frame types of RFC 6455 5.2; those from 0x8 up are control frames, which takeFrame tells apart
// by bit 0x08.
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
    // Stateless: a sequence cut off at the end counts as an error instead of being held for more
    // input.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    static_cast<void>(QString(decoder(bytes)));
    return !decoder.hasError();
}

// Whether a field that is a list of tokens (RFC 9110 5.6.1), over all its lines, holds token.
bool listsToken(const HttpRequest &request, const char *name, const char *token)
{
    // Split on commas across every line of the field and compared without regard to case, so
    // "keep-alive, Upgrade" names upgrade.
    for (const QByteArray &line : request.headerLines(name))
        for (const QByteArray &item : line.split(','))
            if (item.trimmed().compare(token, Qt::CaseInsensitive) == 0)
                return true;
    return false;
}

// The codes a close frame may carry on the wire (RFC 6455 7.4): the defined ones that are not kept
// for an endpoint's own use (1005, 1006, 1015), and those of libraries and applications.
bool isSendableCloseCode(quint16 code)
{
    // E.g. 1004, 1005, 1006 and 2000 are all refused.
    return (code >= 1000 && code <= 1003) || (code >= 1007 && code <= 1014) || (code >= 3000 && code <= 4999);
}

} // namespace

std::optional<WebSocket::Handshake> WebSocket::handshake(const HttpRequest &request)
{
    // None means the request is no WebSocket upgrade at all; a refusal means it is one that cannot
    // be accepted.
    if (request.version < 11 || !listsToken(request, "upgrade", "websocket"))
        return std::nullopt;
    const auto refuse = [](int status, const char *why) {
        Handshake refusal;
        refusal.status = status;
        refusal.refusal = QString::fromLatin1(why);
        return refusal;
    };
    if (request.method != "GET")
        return refuse(400, "A WebSocket is opened with a GET request.");
    if (!listsToken(request, "connection", "upgrade"))
        return refuse(400, "A WebSocket upgrade names upgrade in its Connection header.");
    // The client's nonce: 16 bytes in base64 (RFC 4648 4), in one header line.
    const QByteArrayList keys = request.headerLines("sec-websocket-key");
    const QByteArray nonce = keys.size() == 1 ? QByteArray::fromBase64(keys.front()) : QByteArray();
    // One header line, decoding to 16 bytes, whose re-encoding matches it byte for byte, which
    // rejects stray characters and variant padding; with no line the size test fails before
    // front() is reached.
    if (nonce.size() != 16 || nonce.toBase64() != keys.front())
        return refuse(400, "The Sec-WebSocket-Key is not 16 bytes in base64.");
    const QByteArrayList versions = request.headerLines("sec-websocket-version");
    if (versions.size() != 1)
        return refuse(400, "A WebSocket upgrade names one Sec-WebSocket-Version.");
    if (versions.front() != "13") {
        // The 426 names the version spoken here, so the client can retry with it.
        Handshake refusal = refuse(426, "This server speaks WebSocket version 13.");
        refusal.headers.append({ QByteArray("Sec-WebSocket-Version"), QByteArray("13") });
        return refusal;
    }
    // The SHA-1 of the key text as sent followed by the protocol's fixed string, in base64, which
    // the client compares with its own.
    const QByteArray accept = QCryptographicHash::hash(
        keys.front() + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", QCryptographicHash::Sha1)
                                  .toBase64();
    Handshake accepted;
    accepted.head = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                    "Sec-WebSocket-Accept: "
        + accept + "\r\n\r\n";
    return accepted;
}

WebSocket::WebSocket(QTcpSocket *socket, QString client, WebSocketLimits limits, QObject *parent)
    : QObject(parent)
    , socket_(socket)
    , client_(std::move(client))
    , limits_(limits)
{
    connect(socket_, &QTcpSocket::readyRead, this, &WebSocket::read);
    connect(socket_, &QTcpSocket::bytesWritten, this, &WebSocket::written);
    // socket_ is cleared first so end() does not abort a socket already gone.
    connect(socket_, &QTcpSocket::disconnected, this, [this] {
        socket_ = nullptr;
        end();
    });
    // A ping each interval; ping() ends the connection when the previous one got no matching
    // answer.
    pingTimer_.setInterval(limits_.pingIntervalMs);
    connect(&pingTimer_, &QTimer::timeout, this, &WebSocket::ping);
    pingTimer_.start();
    // Frames sent right behind the handshake.
    if (socket_->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &WebSocket::read, Qt::QueuedConnection);
}

WebSocket::~WebSocket()
{
    // Once closing, the socket is left to finish its close and grace abort; otherwise it stops
    // signalling this object and is cut off.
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
    // E.g. limit 1 MB, 900 KB still queued after the flush, a 200 KB message: 1.1 MB exceeds it
    // and the connection is closed instead. With nothing queued, a message is written whatever its
    // size.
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
    // FIN is always set, so each message goes out as one frame; the mask bit stays clear, as
    // server frames are unmasked.
    head[0] = char(0x80 | opcode);
    // Length forms: under 126 in the second byte; up to 65535 as 126 then 2 bytes; else 127 then 8
    // bytes, big-endian. E.g. 300 bytes of text: 0x81, 126, 0x01, 0x2C.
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
    // The code in two big-endian bytes, then at most 123 bytes of reason, keeping the control
    // frame within 125.
    QByteArray payload(2, Qt::Uninitialized);
    qToBigEndian<quint16>(quint16(code), payload.data());
    payload += reason.left(123);
    write(Close, payload);
    // From here read() discards incoming bytes and takeFrame takes no more frames.
    closing_ = true;
    pingTimer_.stop();
    QTcpSocket *socket = socket_;
    // The timer belongs to the socket and goes with it; disconnectFromHost lets queued bytes out
    // first, and the abort cuts off a client that takes longer than the grace.
    QTimer::singleShot(kCloseGraceMs, socket, &QTcpSocket::abort);
    socket->disconnectFromHost();
    Q_EMIT closed();
}

void WebSocket::end()
{
    pingTimer_.stop();
    if (socket_)
        socket_->abort();
    // closed is emitted at most once, whether close() or end() came first.
    if (!closing_) {
        closing_ = true;
        Q_EMIT closed();
    }
}

void WebSocket::ping()
{
    // The previous ping got no matching pong within a whole interval.
    if (!answered_) {
        qCInfo(lcServer).noquote() << "closing the WebSocket of" << client_ << "that did not answer its ping";
        end();
        return;
    }
    answered_ = false;
    // A fresh random payload each time, so a pong echoing an older one does not count.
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
    // Frames are taken while whole ones are buffered; a partial frame stays in in_ for the next
    // read.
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
    // The length is compared alone first, so a huge 64-bit value is refused before the qint64 sum,
    // which adds the fragments already gathered; both run before the payload arrives, so an
    // oversized frame is refused at its head.
    if (length > quint64(limits_.maxMessageBytes)
        || qint64(length) + message_.size() > limits_.maxMessageBytes) {
        close(TooBig, "the message is too large");
        return false;
    }
    // Head, 4-byte mask, payload: e.g. a 5-byte payload with a short length needs 2 + 4 + 5 = 11
    // bytes.
    if (in_.size() < at + 4 + qsizetype(length))
        return false;
    const char *mask = in_.constData() + at;
    QByteArray payload = in_.mid(at + 4, qsizetype(length));
    // Unmasked by XOR with mask byte i mod 4.
    for (qsizetype i = 0; i < payload.size(); ++i)
        payload[i] = char(payload.at(i) ^ mask[i % 4]);
    in_.remove(0, at + 4 + qsizetype(length));

    // Control frames may come between fragments and leave message_ untouched.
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
        // UTF-8 is checked over the whole message, as a character may span fragments.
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
        // A ping is answered with its own payload.
        write(Pong, payload);
        break;
    case Pong:
        // Only the answer to this server's own ping shows the client alive.
        if (!pingPayload_.isEmpty() && payload == pingPayload_)
            answered_ = true;
        break;
    case Close: {
        // Answered with the client's own code (none: 1000); the client then closes its end.
        if (payload.isEmpty()) {
            close(Normal, {});
            break;
        }
        // A single byte holds no code: taken as 0, which is never sent.
        const quint16 code = payload.size() >= 2 ? qFromBigEndian<quint16>(payload.constData()) : 0;
        // E.g. a one-byte payload or code 1005 gives a protocol error; otherwise the reason after
        // the code must be valid UTF-8.
        if (!isSendableCloseCode(code))
            close(ProtocolError, "a close frame carries a code that may be sent");
        else if (!isUtf8(payload.mid(2)))
            close(InvalidData, "a close frame's reason is UTF-8");
        else
            close(static_cast<CloseCode>(code), {});
        break;
    }
    default:
        // Opcodes 0xB to 0xF are reserved control frames.
        close(ProtocolError, "an unknown control frame");
        break;
    }
}

} // namespace norvind::server
