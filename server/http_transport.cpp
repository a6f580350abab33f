// HTTP/1.1 connections on QTcpSocket: each reads one request at a time within its time-outs, hands
// it to the routes and writes the answer before reading the next. Heads are read by Boost.Beast's
// parser, fed the bytes the socket holds (no asio loop): it checks the request line, field names and
// values, the framing fields and the Connection list by RFC 9112; what it leaves to the server (one
// Host, one Content-Length of digits, the target's form, no Transfer-Encoding) is checked here.
#include "http_transport.h"

#include "logging.h"
#include "websocket.h"

#include <firebase/firebase_exception.h>
#include <firebase/remote/wire_codec.h>

#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>

#include <QDebug>
#include <QJsonDocument>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <cctype>
#include <limits>
#include <optional>
#include <stdexcept>

#include <sys/socket.h>
#include <unistd.h>

namespace norvind::server {

namespace {

namespace beast = boost::beast;
namespace http = boost::beast::http;
namespace net = boost::asio;

// The socket's own read buffer: the system holds back what a client sends beyond it (TCP's flow
// control) until the connection reads on.
constexpr qint64 kReadBufferBytes = 64 * 1024;
// While more than this of a connection's answers waits to be sent, no more is made: a streamed answer
// is read on from its device, and the next request taken, only below it.
constexpr qint64 kAnswerWindowBytes = 256 * 1024;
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

// Answers and closes; without the content when the request was HEAD.
void refuse(QTcpSocket *socket, const HttpReply &reply, bool content = true)
{
    socket->write(replyHead(reply, true) + (content ? reply.body : QByteArray()));
    closeAfterWriting(socket);
}

// Host = uri-host [ ":" port ] (RFC 9112 3.2, RFC 3986 3.2.2): an IP literal in brackets or a
// registered name of unreserved, percent-encoded and sub-delimiter characters. Anything else (a space,
// a path, user information) is not a host, whatever a proxy in front would make of it.
bool isHost(const QByteArray &value)
{
    static const QByteArray marks = "-._~!$&'()*+,;=%";
    const auto nameChar
        = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || marks.contains(c); };
    qsizetype at = 0;
    if (value.startsWith('[')) {
        const qsizetype close = value.indexOf(']');
        if (close < 0)
            return false;
        for (qsizetype i = 1; i < close; ++i)
            if (!nameChar(value.at(i)) && value.at(i) != ':')
                return false;
        at = close + 1;
    } else {
        while (at < value.size() && nameChar(value.at(at)))
            ++at;
    }
    if (at == value.size())
        return true;
    if (value.at(at) != ':')
        return false;
    for (qsizetype i = at + 1; i < value.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(value.at(i))))
            return false;
    return true;
}

// The path and query a request target names: origin-form ("/path?query") or absolute-form
// ("http://host/path?query", whose host is ignored: the server is one site). None for any other
// form, and for a path with an encoded slash: decoded, it would be a separator the routes see where a
// path rule of a proxy in front saw none.
std::optional<QUrl> targetUrl(const QByteArray &target)
{
    // A dummy authority keeps an origin-form path that starts with "//" a path.
    const QUrl url = QUrl::fromEncoded(target.startsWith('/') ? "http://origin" + target : target);
    if (!url.isValid() || url.host().isEmpty() || url.hasFragment()
        || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        return std::nullopt;
    if (url.path(QUrl::FullyEncoded).contains(QLatin1String("%2f"), Qt::CaseInsensitive))
        return std::nullopt;
    return url;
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
        connect(socket_, &QTcpSocket::bytesWritten, this, &HttpConnection::written);
        timer_.start(limits().headTimeoutMs);
    }
    ~HttpConnection() override { *gone_ = true; }

private:
    // Idle: no request in flight; Head, Body: a request arriving; Answering: its answer being made
    // or streamed; Sending: answered, but more than a window of answers still waits for the client.
    enum class State { Idle, Head, Body, Answering, Sending, Done };

    const TransportLimits &limits() const { return transport_.limits(); }

    // What the client sent is left in the socket until a request is taken, so that the system holds
    // back the rest (TCP's flow control) while an answer is made or waits to be sent.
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

    // Feeds the parser what has arrived of the head; true once a request has been taken. Bytes are
    // peeked, and only what the parser used is taken: a peek for more than the socket holds also
    // lets it read on from the system, so a full socket never stalls the connection.
    bool readHead()
    {
        if (state_ == State::Idle) {
            // Line breaks before a request are not one (RFC 9112 2.2).
            for (QByteArray start = socket_->peek(64); !start.isEmpty(); start = socket_->peek(64)) {
                qsizetype blank = 0;
                while (blank < start.size() && (start.at(blank) == '\r' || start.at(blank) == '\n'))
                    ++blank;
                socket_->skip(blank);
                if (blank < start.size())
                    break;
            }
            if (socket_->bytesAvailable() == 0)
                return false;
            state_ = State::Head;
            timer_.start(limits().headTimeoutMs);
            headOnly_ = false;
            parser_.emplace();
            parser_->header_limit(std::uint32_t(limits().maxHeadBytes));
            // The routes' own limits apply to the body, once the head is known.
            parser_->body_limit(boost::none);
            headBytes_ = 0;
        }
        const QByteArray bytes = socket_->peek(limits().maxHeadBytes + 1 - headBytes_);
        beast::error_code error;
        const auto used
            = qint64(parser_->put(net::buffer(bytes.constData(), std::size_t(bytes.size())), error));
        socket_->skip(used);
        headBytes_ += used;
        if (error == http::error::need_more) {
            if (headBytes_ + bytes.size() - used > limits().maxHeadBytes)
                fail(431, "invalid-argument", QStringLiteral("The request's head is too large."));
            return false;
        }
        if (error == http::error::header_limit) {
            fail(431, "invalid-argument", QStringLiteral("The request's head is too large."));
            return false;
        }
        if (error) {
            fail(400, "invalid-argument",
                QStringLiteral("The request's head is malformed (%1).")
                    .arg(QString::fromStdString(error.message())));
            return false;
        }
        takeHead();
        return true;
    }

    void takeHead()
    {
        const http::request<http::empty_body> &head = parser_->get();
        keepAlive_ = parser_->keep_alive();
        const boost::optional<std::uint64_t> declared = parser_->content_length();
        const bool http11 = head.version() == 11;
        request_ = HttpRequest();
        request_.method = QByteArray(head.method_string().data(), qsizetype(head.method_string().size()));
        request_.version = http11 ? 11 : 10;
        headOnly_ = request_.method == "HEAD";
        const QByteArray target(head.target().data(), qsizetype(head.target().size()));
        int hosts = 0;
        int lengths = 0;
        bool validHost = true;
        bool validLength = true;
        bool expectsContinue = false;
        bool encoded = false;
        for (const auto &field : head) {
            const QByteArray value(field.value().data(), qsizetype(field.value().size()));
            switch (field.name()) {
            case http::field::host:
                ++hosts;
                validHost = validHost && isHost(value);
                break;
            case http::field::content_length:
                // One line of digits: the parser also takes a list of one repeated length.
                ++lengths;
                validLength = validLength
                    && std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
                break;
            case http::field::transfer_encoding:
                encoded = true;
                break;
            case http::field::expect:
                expectsContinue = expectsContinue || value.compare("100-continue", Qt::CaseInsensitive) == 0;
                break;
            default:
                break;
            }
            const auto name = field.name_string();
            request_.headers.append({ QByteArray(name.data(), qsizetype(name.size())), value });
        }
        parser_.reset();
        if (hosts > 1 || (http11 && hosts == 0) || !validHost) {
            fail(400, "invalid-argument", QStringLiteral("The request needs one valid Host header."));
            return;
        }
        if (lengths > 1 || !validLength) {
            fail(400, "invalid-argument", QStringLiteral("The Content-Length is malformed."));
            return;
        }
        const std::optional<QUrl> url = targetUrl(target);
        if (!url) {
            fail(400, "invalid-argument", QStringLiteral("The request's path is malformed."));
            return;
        }
        request_.path = url->path(QUrl::FullyDecoded);
        request_.query = QUrlQuery(*url);
        client_ = transport_.clientAddress(peer_, request_);
        request_.client = client_;

        if (const auto handshake = WebSocket::handshake(request_)) {
            upgrade(*handshake);
            return;
        }
        if (encoded) {
            fail(411, "invalid-argument", QStringLiteral("A request body needs a Content-Length."));
            return;
        }
        if (!declared && request_.method == "PUT") {
            fail(411, "invalid-argument", QStringLiteral("A request body needs a Content-Length."));
            return;
        }
        const qint64 length
            = declared ? qint64(qMin<std::uint64_t>(*declared, std::numeric_limits<qint64>::max())) : 0;
        const qint64 limit = transport_.handler().bodyLimit(request_);
        if (length > limit) {
            qCInfo(lcServer).noquote() << "refused a body of" << length << "bytes from" << client_;
            fail(413, "invalid-argument",
                QStringLiteral("The request body is larger than %1 bytes.").arg(limit));
            return;
        }
        remaining_ = length;
        // An HTTP/1.0 client does not wait for it (RFC 9110 10.1.1).
        if (length > 0 && http11 && expectsContinue)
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
        // The answer to HEAD is that of GET without its content (RFC 9110 9.3.2).
        if (headOnly_) {
            socket_->write(head);
            finish();
            return;
        }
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

    void written()
    {
        if (stream_)
            streamMore();
        else if (state_ == State::Sending)
            takeNext();
    }

    // Sends more of the streamed answer while little of it waits in the socket.
    void streamMore()
    {
        while (streamLeft_ > 0 && socket_->bytesToWrite() < kAnswerWindowBytes) {
            const QByteArray chunk = stream_->read(qMin(streamLeft_, kStreamChunkBytes));
            if (chunk.isEmpty()) {
                // The answer's length is promised; the client sees a cut answer.
                qCWarning(lcServer).noquote() << "a streamed answer to" << client_ << "ended early";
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
        state_ = State::Sending;
        takeNext();
    }

    // The next request is taken once at most a window of answers waits for the client: one that
    // pipelines requests and reads no answers holds a window, not every answer it asked for.
    void takeNext()
    {
        if (socket_->bytesToWrite() > kAnswerWindowBytes)
            return;
        state_ = State::Idle;
        timer_.start(limits().idleTimeoutMs);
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
        refuse(socket_, reply, !headOnly_);
        deleteLater();
    }

    HttpTransport &transport_;
    QTcpSocket *socket_;
    QHostAddress peer_;
    QTimer timer_;
    State state_ = State::Idle;
    // The head being read, and how much of it the parser has taken.
    std::optional<http::request_parser<http::empty_body>> parser_;
    qint64 headBytes_ = 0;
    HttpRequest request_;
    // The request's client, kept for the log once the request has gone to its handler.
    QString client_;
    bool headOnly_ = false;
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
    for (const QByteArray &line : request.headerLines("x-forwarded-for"))
        hops += line.split(',');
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
