// HTTP and WebSocket clients and sign-in for the server tests.
#include "server_harness.h"

#include "test_identity_provider.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QTest>
#include <QTimer>
#include <QtEndian>

#include <stdexcept>

namespace norvind::testing {

QStringList issuerArguments(const TestIdentityProvider &google)
{
    return { QStringLiteral("--google-jwks"), google.jwksUrl().toString(), QStringLiteral("--google-issuer"),
        google.issuer(), QStringLiteral("--google-client-id"), google.audience(),
        QStringLiteral("--project-id"), QStringLiteral("norvind-test") };
}

QJsonObject HttpAnswer::json() const
{
    return QJsonDocument::fromJson(body).object();
}

QString HttpAnswer::errorCode() const
{
    return json().value(QStringLiteral("error")).toObject().value(QStringLiteral("code")).toString();
}

// Blocks in a local event loop until the reply finishes or 30 s pass, whichever comes first. On a
// time-out the status attribute is absent, so status reads 0, and the body holds whatever had
// arrived by then.
HttpAnswer HttpClient::send(const QByteArray &verb, const QUrl &url, const QByteArray &body,
    const QList<QPair<QByteArray, QByteArray>> &headers)
{
    QNetworkRequest request(url);
    for (const auto &[key, value] : headers)
        request.setRawHeader(key, value);
    QNetworkReply *reply = network_.sendCustomRequest(request, verb, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The timer's context is the loop, so if the loop goes out of scope first, the pending quit is
    // dropped and cannot end some later loop.
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();
    HttpAnswer answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.body = reply->readAll();
    answer.headers = reply->rawHeaderPairs();
    // Status, body and headers are read before the abort, so a timed-out request still reports the
    // partial data it received.
    if (!reply->isFinished())
        reply->abort();
    // deleteLater rather than delete, because the reply may still be inside one of its own
    // signals. It is freed on a later pass of the event loop.
    reply->deleteLater();
    return answer;
}

// The path is resolved against the server URL, so an absolute path such as "/v1/auth/signIn"
// replaces any path the server URL has. An empty token sends no Authorization header, which makes
// the request anonymous.
HttpAnswer HttpClient::post(
    const QUrl &server, const QString &path, const QJsonObject &body, const QString &token)
{
    QList<QPair<QByteArray, QByteArray>> headers { { "Content-Type", "application/json" } };
    if (!token.isEmpty())
        headers.append({ "Authorization", "Bearer " + token.toUtf8() });
    return send(
        "POST", server.resolved(QUrl(path)), QJsonDocument(body).toJson(QJsonDocument::Compact), headers);
}

// The message handler is connected before open() so no early message is lost. Its context is the
// socket, so the lambda cannot outlive the object.
ListenClient::ListenClient(const QUrl &server)
{
    QObject::connect(&socket_, &QWebSocket::textMessageReceived, &socket_,
        [this](const QString &text) { messages_.append(QJsonDocument::fromJson(text.toUtf8()).object()); });
    QUrl url = server.resolved(QUrl(QStringLiteral("/v1/listen")));
    url.setScheme(QStringLiteral("ws"));
    socket_.open(url);
    // A socket still closed after the wait shows in the first message a test waits for.
    static_cast<void>(
        QTest::qWaitFor([this] { return socket_.state() == QAbstractSocket::ConnectedState; }, 10000));
}

void ListenClient::sendJson(const QJsonObject &message)
{
    socket_.sendTextMessage(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
}

// Scans messages_ from the start, including messages that arrived before this call, so an earlier
// match is returned at once. seen lives across polls, so each message is tested only once while
// qWaitFor keeps processing events. The first match in arrival order wins.
std::optional<QJsonObject> ListenClient::waitFor(
    const std::function<bool(const QJsonObject &)> &predicate, int timeoutMs)
{
    qsizetype seen = 0;
    std::optional<QJsonObject> found;
    // A time-out shows as no message found.
    static_cast<void>(QTest::qWaitFor(
        [&] {
            for (; seen < messages_.size(); ++seen)
                if (predicate(messages_.at(seen))) {
                    found = messages_.at(seen);
                    return true;
                }
            return false;
        },
        timeoutMs));
    return found;
}

RawConnection::RawConnection(const QUrl &server)
{
    QObject::connect(&socket_, &QTcpSocket::readyRead, &socket_, [this] { take(); });
    // The readyRead handler is connected before connecting. The result of the 10 s wait is
    // ignored, and a failed connection shows later as a read that times out.
    socket_.connectToHost(server.host(), quint16(server.port()));
    static_cast<void>(socket_.waitForConnected(10000));
}

// While reading is paused, data stays in the socket's buffers and is not taken. received_ counts
// only bytes moved into in_.
void RawConnection::take()
{
    if (!reading_)
        return;
    const QByteArray bytes = socket_.readAll();
    received_ += bytes.size();
    in_ += bytes;
}

// Pausing caps Qt's read buffer at 4096 bytes and asks the OS for a 64 KiB receive buffer, so only
// that much queues unread before the server's sends stop being accepted. Resuming makes the buffer
// unlimited (0) and drains it at once.
void RawConnection::setReading(bool reading)
{
    reading_ = reading;
    if (!reading) {
        socket_.setReadBufferSize(4096);
        socket_.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 65536);
    } else {
        socket_.setReadBufferSize(0);
        // Data buffered while paused would not raise readyRead again, so it is taken here.
        take();
    }
}

void RawConnection::write(const QByteArray &bytes)
{
    socket_.write(bytes);
    socket_.flush();
}

// Each poll drains the socket and waits for the blank line that ends the head. Only Content-Length
// sizes the body. With toHead it stays 0, so following bytes remain in in_. Consumed bytes are
// removed, so answers sent back to back can be read one after another.
HttpAnswer RawConnection::readAnswer(int timeoutMs, bool toHead)
{
    HttpAnswer answer;
    static_cast<void>(QTest::qWaitFor(
        [&] {
            take();
            const qsizetype end = in_.indexOf("\r\n\r\n");
            if (end < 0)
                return false;
            const QByteArray head = in_.left(end);
            QList<QNetworkReply::RawHeaderPair> headers;
            qsizetype length = 0;
            // The first line is the status line. Splitting on '\n' leaves a trailing '\r', which
            // trimmed() removes. If Content-Length repeats, the last one wins.
            for (const QByteArray &line : head.split('\n').mid(1)) {
                const qsizetype colon = line.indexOf(':');
                headers.append({ line.left(colon).trimmed(), line.mid(colon + 1).trimmed() });
                if (headers.last().first.compare("content-length", Qt::CaseInsensitive) == 0 && !toHead)
                    length = headers.last().second.toLongLong();
            }
            if (in_.size() < end + 4 + length)
                return false;
            // For example, "HTTP/1.1 404 Not Found" gives mid(9, 3) = "404". A head that does not
            // start with "HTTP/1." gives -1.
            answer.status = head.startsWith("HTTP/1.") ? head.mid(9, 3).toInt() : -1;
            answer.headers = headers;
            answer.body = in_.mid(end + 4, length);
            in_.remove(0, end + 4 + length);
            return true;
        },
        timeoutMs));
    return answer;
}

bool RawConnection::waitClosed(int timeoutMs)
{
    // Returns true once the socket is unconnected. Data is still taken while waiting, unless
    // reading is paused.
    return QTest::qWaitFor(
        [&] {
            take();
            return socket_.state() == QAbstractSocket::UnconnectedState;
        },
        timeoutMs);
}

bool RawConnection::upgrade()
{
    // Uses a fixed key. Only the 101 status is checked; the accept header is not.
    write("GET /v1/listen HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
          "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n");
    // readAnswer consumes just the head, so any frames the server sends right after the 101 stay
    // in in_ for readFrame.
    return readAnswer().status == 101;
}

// Every frame has FIN set and is sent unfragmented. A length under 126 fits the 7-bit field;
// otherwise 126 is followed by a 16-bit big-endian length. For example, a masked 200-byte payload
// gives second byte 0xFE and then 0x00 0xC8. masked=false lets a test send what a client must not.
void RawConnection::sendFrame(quint8 opcode, const QByteArray &payload, bool masked)
{
    QByteArray frame(1, char(0x80 | opcode));
    const char maskBit = masked ? char(0x80) : char(0);
    if (payload.size() < 126) {
        frame += char(maskBit | char(payload.size()));
    } else {
        frame += char(maskBit | 126);
        char length[2];
        qToBigEndian<quint16>(quint16(payload.size()), length);
        frame += QByteArray(length, 2);
    }
    if (!masked) {
        write(frame + payload);
        return;
    }
    const QByteArray mask("\x12\x34\x56\x78", 4);
    QByteArray body = payload;
    // Each byte is XORed with mask byte i % 4 of the fixed key that precedes the body.
    for (qsizetype i = 0; i < body.size(); ++i)
        body[i] = char(body.at(i) ^ mask.at(i % 4));
    write(frame + mask + body);
}

void RawConnection::sendJson(const QJsonObject &message)
{
    sendFrame(0x1, QJsonDocument(message).toJson(QJsonDocument::Compact));
}

// Parses one frame at the head of in_ without waiting. It returns nullopt, leaving in_ untouched,
// until the header and the whole payload are there. The payload is read right after the length
// with no mask key. The opcode is the low nibble, and the FIN and RSV bits are dropped.
std::optional<RawConnection::Frame> RawConnection::frame()
{
    if (in_.size() < 2)
        return std::nullopt;
    quint64 length = quint8(in_.at(1)) & 0x7F;
    qsizetype at = 2;
    if (length == 126) {
        if (in_.size() < 4)
            return std::nullopt;
        length = qFromBigEndian<quint16>(in_.constData() + 2);
        at = 4;
    } else if (length == 127) {
        if (in_.size() < 10)
            return std::nullopt;
        length = qFromBigEndian<quint64>(in_.constData() + 2);
        at = 10;
    }
    // in_.size() - at cannot be negative here, because each branch checked the size first.
    if (quint64(in_.size() - at) < length)
        return std::nullopt;
    Frame out { quint8(in_.at(0) & 0x0F), in_.mid(at, qsizetype(length)) };
    in_.remove(0, at + qsizetype(length));
    return out;
}

// Takes pending bytes before each parse, so a frame already whole in in_ returns on the first
// poll.
std::optional<RawConnection::Frame> RawConnection::readFrame(int timeoutMs)
{
    std::optional<Frame> out;
    static_cast<void>(QTest::qWaitFor(
        [&] {
            take();
            out = frame();
            return out.has_value();
        },
        timeoutMs));
    return out;
}

// The first two payload bytes, read big-endian: 0x03 0xE8 gives 1000. Returns -1 for a non-close
// frame or a close frame with no code.
int RawConnection::closeCode(const Frame &frame)
{
    return frame.opcode == 0x8 && frame.payload.size() >= 2
        ? qFromBigEndian<quint16>(frame.payload.constData())
        : -1;
}

// Throws with the server's body when the status is not 200, so a failing setup stops the test with
// the server's reason. email is returned as passed in, not as the server stored it.
SignedInUser signIn(HttpClient &http, const QUrl &server, const TestIdentityProvider &google,
    const QString &subject, const QString &email)
{
    const HttpAnswer answer = http.post(server, QStringLiteral("/v1/auth/signIn"),
        { { QStringLiteral("providerId"), QStringLiteral("google.com") },
            { QStringLiteral("idToken"), google.tokenFor(subject, email) } });
    const QJsonObject json = answer.json();
    if (answer.status != 200)
        throw std::runtime_error(("sign-in failed: " + answer.body).toStdString());
    return SignedInUser {
        json.value(QStringLiteral("user")).toObject().value(QStringLiteral("uid")).toString(), email,
        json.value(QStringLiteral("idToken")).toString(),
        json.value(QStringLiteral("refreshToken")).toString()
    };
}

} // namespace norvind::testing
