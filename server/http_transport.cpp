// HTTP/1.1 connections on QTcpSocket: each reads one request at a time within its time-outs, hands
// it to the routes and writes the answer before reading the next.
#include "http_transport.h"

#include "logging.h"
#include "websocket.h"

#include <firebase/firebase_exception.h>
#include <firebase/remote/wire_codec.h>

#include <QDebug>
#include <QJsonDocument>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <stdexcept>

#include <sys/socket.h>
#include <unistd.h>

namespace norvind::server {

namespace {

// The socket's own read buffer: the system holds back what a client sends beyond it (TCP's flow
// control) until the connection reads on.
constexpr qint64 kReadBufferBytes = 64 * 1024;
// A streamed answer is read from its device while less than this waits to be sent.
constexpr qint64 kStreamWindowBytes = 256 * 1024;
constexpr qint64 kStreamChunkBytes = 64 * 1024;
// After a refusal, how long the client may take to receive it while what it still sends is read
// and dropped (closing at once could lose the answer to a reset).
constexpr int kLingerMs = 5000;

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 206:
        return "Partial Content";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 408:
        return "Request Timeout";
    case 409:
        return "Conflict";
    case 411:
        return "Length Required";
    case 413:
        return "Content Too Large";
    case 416:
        return "Range Not Satisfiable";
    case 426:
        return "Upgrade Required";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    default:
        return "Status";
    }
}

HttpReply errorReply(int status, const char *code, const QString &message)
{
    HttpReply reply;
    reply.status = status;
    const firebase::FirebaseException error(QString::fromLatin1(code), message);
    reply.body
        = QJsonDocument(QJsonObject { { QStringLiteral("error"), firebase::wire::encodeError(error) } })
              .toJson(QJsonDocument::Compact);
    return reply;
}

QByteArray replyHead(const HttpReply &reply, bool closing)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status)
        + "\r\nContent-Type: " + reply.contentType + "\r\nContent-Length: "
        + QByteArray::number(reply.stream ? reply.streamLength : reply.body.size()) + "\r\n";
    for (const auto &[key, value] : reply.headers)
        head += key + ": " + value + "\r\n";
    if (closing)
        head += "Connection: close\r\n";
    return head + "\r\n";
}

// Ends the connection once what was written has left: the sending side is shut, what the client
// still sends is dropped, and the socket is closed when the client closes or after kLingerMs.
void closeAfterWriting(QTcpSocket *socket)
{
    QObject::connect(
        socket, &QTcpSocket::readyRead, socket, [socket] { socket->skip(socket->bytesAvailable()); });
    const auto shut = [socket] {
        if (socket->bytesToWrite() == 0 && socket->state() == QAbstractSocket::ConnectedState)
            ::shutdown(int(socket->socketDescriptor()), SHUT_WR);
    };
    QObject::connect(socket, &QTcpSocket::bytesWritten, socket, shut);
    socket->flush();
    shut();
    QTimer::singleShot(kLingerMs, socket, &QTcpSocket::abort);
    socket->skip(socket->bytesAvailable());
}

void refuse(QTcpSocket *socket, const HttpReply &reply)
{
    socket->write(replyHead(reply, true) + reply.body);
    closeAfterWriting(socket);
}

// One client connection while it speaks HTTP; a child of its socket.
class HttpConnection : public QObject {
public:
    HttpConnection(HttpTransport &transport, QTcpSocket *socket)
        : QObject(socket)
        , transport_(transport)
        , socket_(socket)
        , peer_(socket->peerAddress())
    {
        timer_.setSingleShot(true);
        connect(&timer_, &QTimer::timeout, this, &HttpConnection::timedOut);
        connect(socket_, &QTcpSocket::readyRead, this, &HttpConnection::read);
        connect(socket_, &QTcpSocket::bytesWritten, this, &HttpConnection::streamMore);
        timer_.start(limits().headTimeoutMs);
    }
    ~HttpConnection() override { *gone_ = true; }

private:
    enum class State { Idle, Head, Body, Answering, Done };

    const TransportLimits &limits() const { return transport_.limits(); }

    void read()
    {
        while (state_ == State::Idle || state_ == State::Head || state_ == State::Body) {
            if (state_ == State::Body) {
                readBody();
                return;
            }
            if (!readHead())
                return;
        }
    }

    // Reads head lines; true once a request has been taken (its head whole).
    bool readHead()
    {
        while (socket_->canReadLine()) {
            if (state_ == State::Idle) {
                state_ = State::Head;
                timer_.start(limits().headTimeoutMs);
            }
            const qint64 room = limits().maxHeadBytes - head_.size();
            const QByteArray line = socket_->readLine(qMax<qint64>(room, 0) + 1);
            if (line == "\r\n" || line == "\n") {
                if (head_.isEmpty())
                    continue; // a stray line break between requests
                takeHead();
                return true;
            }
            head_ += line;
            if (!line.endsWith('\n') || head_.size() > limits().maxHeadBytes) {
                fail(431, "invalid-argument", QStringLiteral("The request's head is too large."));
                return false;
            }
        }
        if (socket_->bytesAvailable() > 0 && state_ == State::Idle) {
            state_ = State::Head;
            timer_.start(limits().headTimeoutMs);
        }
        if (head_.size() + socket_->bytesAvailable() > limits().maxHeadBytes)
            fail(431, "invalid-argument", QStringLiteral("The request's head is too large."));
        return false;
    }

    void takeHead()
    {
        const QByteArray head = std::exchange(head_, {});
        QList<QByteArray> lines = head.split('\n');
        for (QByteArray &line : lines)
            if (line.endsWith('\r'))
                line.chop(1);
        const QList<QByteArray> start = lines.first().split(' ');
        if (start.size() != 3 || !start.at(2).startsWith("HTTP/1.") || !start.at(1).startsWith('/')) {
            fail(400, "invalid-argument", QStringLiteral("The request line is malformed."));
            return;
        }
        request_ = HttpRequest();
        request_.method = start.at(0);
        request_.version = start.at(2) == "HTTP/1.1" ? 11 : 10;
        const QUrl url = QUrl::fromEncoded(start.at(1));
        if (!url.isValid()) {
            fail(400, "invalid-argument", QStringLiteral("The request's path is malformed."));
            return;
        }
        request_.path = url.path(QUrl::FullyDecoded);
        request_.query = QUrlQuery(url);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray &line = lines.at(i);
            if (line.isEmpty())
                continue;
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0 || line.front() == ' ' || line.front() == '\t') {
                fail(400, "invalid-argument", QStringLiteral("A header line is malformed."));
                return;
            }
            request_.headers.append({ line.left(colon).trimmed(), line.mid(colon + 1).trimmed() });
        }
        request_.client = transport_.clientAddress(peer_, request_);
        const QByteArray connection = request_.header("connection").toLower();
        keepAlive_
            = request_.version == 11 ? !connection.contains("close") : connection.contains("keep-alive");

        if (const auto handshake = WebSocket::handshake(request_)) {
            upgrade(*handshake);
            return;
        }
        if (!request_.header("transfer-encoding").isEmpty()) {
            fail(411, "invalid-argument", QStringLiteral("A request body needs a Content-Length."));
            return;
        }
        const QByteArray lengthText = request_.header("content-length");
        if (lengthText.isEmpty() && request_.method == "PUT") {
            fail(411, "invalid-argument", QStringLiteral("A request body needs a Content-Length."));
            return;
        }
        bool ok = true;
        const qint64 length = lengthText.isEmpty() ? 0 : lengthText.toLongLong(&ok);
        if (!ok || length < 0) {
            fail(400, "invalid-argument", QStringLiteral("The Content-Length is malformed."));
            return;
        }
        const qint64 limit = transport_.handler().bodyLimit(request_);
        if (length > limit) {
            qCInfo(lcServer).noquote() << "refused a body of" << length << "bytes from" << request_.client;
            fail(413, "invalid-argument",
                QStringLiteral("The request body is larger than %1 bytes.").arg(limit));
            return;
        }
        remaining_ = length;
        if (length > 0 && request_.header("expect").compare("100-continue", Qt::CaseInsensitive) == 0)
            socket_->write("HTTP/1.1 100 Continue\r\n\r\n");
        request_.body.reserve(length);
        state_ = State::Body;
        timer_.start(limits().bodyTimeoutMs);
    }

    void readBody()
    {
        if (remaining_ > 0) {
            const QByteArray part = socket_->read(remaining_);
            request_.body += part;
            remaining_ -= part.size();
            if (!part.isEmpty())
                timer_.start(limits().bodyTimeoutMs);
        }
        if (remaining_ > 0)
            return;
        state_ = State::Answering;
        timer_.stop();
        const quint64 generation = ++generation_;
        request_.gone = gone_;
        QPointer<HttpConnection> self(this);
        transport_.handler().handle(std::move(request_), [self, generation](HttpReply reply) {
            if (self && self->generation_ == generation && self->state_ == State::Answering)
                self->answer(std::move(reply));
        });
    }

    void answer(HttpReply reply)
    {
        const QByteArray head = replyHead(reply, !keepAlive_);
        if (!reply.stream && reply.body.size() < kStreamChunkBytes) {
            socket_->write(head + reply.body);
            finish();
            return;
        }
        socket_->write(head);
        if (reply.stream) {
            stream_ = std::move(reply.stream);
            streamLeft_ = reply.streamLength;
            streamMore();
            return;
        }
        socket_->write(reply.body);
        finish();
    }

    // Sends more of the streamed answer while little of it waits in the socket.
    void streamMore()
    {
        if (!stream_)
            return;
        while (streamLeft_ > 0 && socket_->bytesToWrite() < kStreamWindowBytes) {
            const QByteArray chunk = stream_->read(qMin(streamLeft_, kStreamChunkBytes));
            if (chunk.isEmpty()) {
                // The answer's length is promised; the client sees a cut answer.
                qCWarning(lcServer).noquote() << "a streamed answer to" << request_.client << "ended early";
                stream_.reset();
                socket_->abort();
                return;
            }
            socket_->write(chunk);
            streamLeft_ -= chunk.size();
        }
        if (streamLeft_ == 0) {
            stream_.reset();
            finish();
        }
    }

    void finish()
    {
        if (!keepAlive_) {
            state_ = State::Done;
            closeAfterWriting(socket_);
            return;
        }
        state_ = State::Idle;
        timer_.start(limits().idleTimeoutMs);
        if (socket_->bytesAvailable() > 0)
            QMetaObject::invokeMethod(this, &HttpConnection::read, Qt::QueuedConnection);
    }

    void upgrade(const WebSocket::Handshake &handshake)
    {
        if (!transport_.handler().acceptsWebSocket(request_)) {
            fail(404, "not-found", QStringLiteral("No such request."));
            return;
        }
        if (handshake.status != 101) {
            fail(handshake.status, "invalid-argument", handshake.refusal, handshake.headers);
            return;
        }
        state_ = State::Done;
        timer_.stop();
        socket_->disconnect(this);
        socket_->write(handshake.head);
        auto *socket = new WebSocket(socket_, request_.client, limits().webSocket);
        transport_.handler().webSocket(socket, request_);
        deleteLater();
    }

    void timedOut()
    {
        switch (state_) {
        case State::Idle:
            socket_->disconnectFromHost();
            break;
        case State::Head:
        case State::Body:
            qCInfo(lcServer).noquote() << "a request from" << peer_.toString() << "did not arrive in time";
            fail(408, "deadline-exceeded", QStringLiteral("The request did not arrive in time."));
            break;
        default:
            break;
        }
    }

    void fail(int status, const char *code, const QString &message,
        const QList<QPair<QByteArray, QByteArray>> &headers = {})
    {
        state_ = State::Done;
        timer_.stop();
        stream_.reset();
        socket_->disconnect(this);
        HttpReply reply = errorReply(status, code, message);
        reply.headers = headers;
        refuse(socket_, reply);
        deleteLater();
    }

    HttpTransport &transport_;
    QTcpSocket *socket_;
    QHostAddress peer_;
    QTimer timer_;
    State state_ = State::Idle;
    QByteArray head_;
    HttpRequest request_;
    qint64 remaining_ = 0;
    bool keepAlive_ = true;
    quint64 generation_ = 0;
    // Tells the requests in flight that their client has gone (the store skips their reads).
    std::shared_ptr<std::atomic<bool>> gone_ = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<QIODevice> stream_;
    qint64 streamLeft_ = 0;
};

QHostAddress plain(const QHostAddress &address)
{
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4) : address;
}

} // namespace

HttpTransport::HttpTransport(HttpHandler &handler, TransportLimits limits, QObject *parent)
    : QTcpServer(parent)
    , handler_(handler)
    , limits_(std::move(limits))
{
    // Out of descriptors, the system refuses to accept: the listening socket waits a moment
    // instead of trying again at once.
    connect(this, &QTcpServer::acceptError, this, [this](QAbstractSocket::SocketError) {
        qCWarning(lcServer).noquote() << "cannot accept a connection:" << errorString();
        pauseAccepting();
        QTimer::singleShot(1000, this, &QTcpServer::resumeAccepting);
    });
}

HttpTransport::~HttpTransport()
{
    // Before the counts they leave go.
    qDeleteAll(findChildren<QTcpSocket *>(Qt::FindDirectChildrenOnly));
}

bool HttpTransport::isTrustedProxy(const QHostAddress &address) const
{
    const QHostAddress a = plain(address);
    for (const auto &[subnet, prefix] : limits_.trustedProxies)
        if (a.isInSubnet(subnet, prefix))
            return true;
    return false;
}

QString HttpTransport::clientAddress(const QHostAddress &peer, const HttpRequest &request) const
{
    if (!isTrustedProxy(peer))
        return plain(peer).toString();
    QList<QByteArray> hops;
    for (const auto &[key, value] : request.headers)
        if (key.compare("x-forwarded-for", Qt::CaseInsensitive) == 0)
            hops += value.split(',');
    // Each proxy appends the address it was reached from: the rightmost one no trusted proxy
    // added is the client's (what lies left of it, the client may have written itself).
    for (qsizetype i = hops.size() - 1; i >= 0; --i) {
        const QByteArray hop = hops.at(i).trimmed();
        const QHostAddress address(QString::fromLatin1(hop));
        if (address.isNull())
            return QString::fromLatin1(hop.left(64));
        if (!isTrustedProxy(address) || i == 0)
            return plain(address).toString();
    }
    return plain(peer).toString();
}

void HttpTransport::incomingConnection(qintptr descriptor)
{
    auto *socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        ::close(int(descriptor));
        return;
    }
    socket->setReadBufferSize(kReadBufferBytes);
    // An answer's last bytes leave at once, not after the client's delayed acknowledgement of the
    // bytes before them.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    const QString peer = plain(socket->peerAddress()).toString();
    ++open_;
    const int fromPeer = ++perAddress_[peer];
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QObject::destroyed, this, [this, peer] { release(peer); });
    if (open_ > limits_.maxConnections) {
        qCWarning(lcServer) << "refusing a connection: already" << open_ - 1 << "open";
        refuse(
            socket, errorReply(503, "unavailable", QStringLiteral("The server is busy; try again later.")));
        return;
    }
    if (fromPeer > limits_.maxConnectionsPerAddress && !isTrustedProxy(socket->peerAddress())) {
        qCInfo(lcServer).noquote() << "refusing a connection from" << peer << ": already" << fromPeer - 1
                                   << "open";
        refuse(socket,
            errorReply(429, "resource-exhausted", QStringLiteral("Too many connections from this address.")));
        return;
    }
    new HttpConnection(*this, socket);
}

void HttpTransport::release(const QString &peer)
{
    --open_;
    const auto it = perAddress_.find(peer);
    if (it != perAddress_.end() && --*it <= 0)
        perAddress_.erase(it);
}

QList<QPair<QHostAddress, int>> parseTrustedProxies(const QStringList &values)
{
    QList<QPair<QHostAddress, int>> out;
    for (const QString &value : values)
        for (const QString &item : value.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const QString text = item.trimmed();
            QPair<QHostAddress, int> subnet = QHostAddress::parseSubnet(text);
            if (subnet.first.isNull() && !text.contains(QLatin1Char('/'))) {
                const QHostAddress address(text);
                if (!address.isNull())
                    subnet = { address, address.protocol() == QAbstractSocket::IPv4Protocol ? 32 : 128 };
            }
            if (subnet.first.isNull())
                throw std::invalid_argument(("not an address or subnet: " + text).toStdString());
            out.append(subnet);
        }
    return out;
}

} // namespace norvind::server
