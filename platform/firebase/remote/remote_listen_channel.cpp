// The WebSocket that carries the program's listeners. Everything runs on the thread that made the
// channel (the UI thread); a socket's late signals are told apart from the current one's by a
// generation number.
#include "firebase/remote/remote_listen_channel.h"

#include "firebase/logging.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <QRandomGenerator>
#include <QWebSocket>

#include <algorithm>

namespace norvind::firebase {

namespace {

QUrl listenUrl(const QUrl &address)
{
    QUrl url = address.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::StripTrailingSlash);
    url.setScheme(address.scheme() == QLatin1String("https") ? QStringLiteral("wss") : QStringLiteral("ws"));
    url.setPath(url.path() + QStringLiteral("/v1/listen"));
    return url;
}

} // namespace

RemoteListenChannel::RemoteListenChannel(std::shared_ptr<RemoteConnection> connection, QObject *parent)
    : QObject(parent)
    , connection_(std::move(connection))
{
    reconnectTimer_.setSingleShot(true);
    connect(&reconnectTimer_, &QTimer::timeout, this, &RemoteListenChannel::open);
    connectTimer_.setSingleShot(true);
    connect(&connectTimer_, &QTimer::timeout, this, [this] {
        if (socket_ && state_ == State::Connecting) {
            const quint64 generation = generation_;
            socket_->abort();
            if (generation == generation_)
                closed(); // the socket said nothing of its end
        }
    });
    connect(&keepAliveTimer_, &QTimer::timeout, this, &RemoteListenChannel::keepAlive);
    // A new user (or none) needs a connection of its own: the server binds a connection's
    // listeners to the identity it authenticated.
    connect(connection_.get(), &RemoteConnection::identityChanged, this, &RemoteListenChannel::reconnectNow);
    connect(connection_.get(), &RemoteConnection::tokenRenewed, this, [this] {
        if (state_ == State::Ready)
            authenticate(generation_);
    });
}

RemoteListenChannel::~RemoteListenChannel()
{
    if (socket_) {
        socket_->disconnect(this);
        socket_->abort();
    }
}

quint64 RemoteListenChannel::listen(QJsonObject target, MessageHandler handler)
{
    const quint64 id = nextId_++;
    const Listener &listener = *listeners_.insert(id, Listener { std::move(target), std::move(handler), id });
    wires_.insert(id, id);
    if (state_ == State::Ready && !renewing_)
        sendListen(listener);
    else if (state_ == State::Closed)
        open();
    return id;
}

void RemoteListenChannel::unlisten(quint64 id)
{
    const auto it = listeners_.constFind(id);
    if (it == listeners_.constEnd())
        return;
    const quint64 wire = it->wire;
    wires_.remove(wire);
    listeners_.erase(it);
    if (state_ == State::Ready)
        send(QJsonObject {
            { QStringLiteral("type"), QStringLiteral("unlisten") }, { QStringLiteral("id"), qint64(wire) } });
}

void RemoteListenChannel::subscribeTopics(const QHash<QString, TopicTimes> &topics)
{
    if (topics.isEmpty())
        return;
    for (auto it = topics.cbegin(); it != topics.cend(); ++it)
        if (!topics_.contains(it.key()) || it.value() != TopicTimes {})
            topics_.insert(it.key(), it.value());
    if (state_ == State::Ready)
        sendSubscribe(topics.keys());
    else if (state_ == State::Closed)
        open();
}

void RemoteListenChannel::followTopics(
    QObject *receiver, std::function<void(const QJsonObject &)> onMessage, std::function<void()> onSubscribed)
{
    connect(this, &RemoteListenChannel::topicMessage, receiver, std::move(onMessage));
    connect(this, &RemoteListenChannel::topicsSubscribed, receiver, std::move(onSubscribed));
}

void RemoteListenChannel::unsubscribeTopics(const QStringList &topics)
{
    for (const QString &topic : topics)
        topics_.remove(topic);
    if (state_ == State::Ready && !topics.isEmpty())
        send(QJsonObject { { QStringLiteral("type"), QStringLiteral("unsubscribe") },
            { QStringLiteral("topics"), QJsonArray::fromStringList(topics) } });
}

void RemoteListenChannel::sendSubscribe(const QStringList &topics)
{
    // One request per catch-up start; topics with no times known catch up on nothing.
    QMap<qint64, QStringList> bySince;
    QStringList fresh;
    for (const QString &topic : topics) {
        const TopicTimes times = topics_.value(topic);
        if (!times.until) {
            fresh.append(topic);
            continue;
        }
        bySince[std::max(*times.until - kCatchUpMarginMs, times.from.value_or(0))].append(topic);
    }
    const auto request = [](const QStringList &names) {
        return QJsonObject { { QStringLiteral("type"), QStringLiteral("subscribe") },
            { QStringLiteral("topics"), QJsonArray::fromStringList(names) } };
    };
    if (!fresh.isEmpty())
        send(request(fresh));
    for (auto it = bySince.cbegin(); it != bySince.cend(); ++it) {
        QJsonObject message = request(it.value());
        message.insert(QStringLiteral("since"), it.key());
        send(message);
    }
}

void RemoteListenChannel::open()
{
    if (state_ != State::Closed)
        return;
    reconnectTimer_.stop();
    state_ = State::Connecting;
    renewing_ = false;
    sentToken_.clear();
    const quint64 generation = ++generation_;
    socket_ = std::make_unique<QWebSocket>();
    socket_->setMaxAllowedIncomingMessageSize(quint64(1024) * 1024);
    QWebSocket *socket = socket_.get();
    connect(socket, &QWebSocket::connected, this, [this, generation] {
        if (generation == generation_)
            connected();
    });
    connect(socket, &QWebSocket::disconnected, this, [this, generation] {
        if (generation == generation_)
            closed();
    });
    // A refused connection or handshake may end without a "disconnected" of its own.
    connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
        [this, generation](QAbstractSocket::SocketError) {
            QTimer::singleShot(0, this, [this, generation] {
                if (generation == generation_ && socket_
                    && socket_->state() == QAbstractSocket::UnconnectedState)
                    closed();
            });
        });
    connect(socket, &QWebSocket::textMessageReceived, this, [this, generation](const QString &text) {
        if (generation == generation_)
            received(text);
    });
    connect(socket, &QWebSocket::pong, this, [this] { awaitingPong_ = false; });
    connectTimer_.start(connection_->timeouts().connect);
    socket->open(listenUrl(connection_->currentAddress()));
}

void RemoteListenChannel::connected()
{
    connectTimer_.stop();
    unreached_ = 0;
    state_ = State::Authenticating;
    awaitingPong_ = false;
    keepAliveTimer_.start(backoff_.keepAlive);
    authenticate(generation_);
}

QCoro::Task<> RemoteListenChannel::authenticate(quint64 generation)
{
    QString token;
    try {
        QCoro::Task<QString> fetching = connection_->bearerToken();
        token = co_await fetching;
    } catch (const FirebaseException &error) {
        // Without a valid token this connection would listen as nobody: try again later.
        qCInfo(lcFirebase).noquote() << "live connection: no token:" << error.code();
        if (generation == generation_ && socket_)
            socket_->abort();
        co_return;
    }
    if (generation != generation_ || !socket_)
        co_return;
    // After a refused token the listeners the server keeps answer nobody: they end, and start again
    // under new ids once the caller is sent (what comes under the old ids is left).
    const bool restarting = state_ == State::Ready && renewing_;
    if (restarting) {
        for (auto it = listeners_.begin(); it != listeners_.end(); ++it) {
            send(QJsonObject { { QStringLiteral("type"), QStringLiteral("unlisten") },
                { QStringLiteral("id"), qint64(it->wire) } });
            wires_.remove(it->wire);
            it->wire = nextId_++;
            wires_.insert(it->wire, it.key());
        }
        renewing_ = false;
    }
    // After a refusal the token is sent again only when renewed: the same one the server holds
    // already, or refused and would refuse again.
    if (!restarting || token != sentToken_) {
        QJsonObject auth { { QStringLiteral("type"), QStringLiteral("auth") } };
        if (!token.isEmpty())
            auth.insert(QStringLiteral("token"), token);
        send(auth);
        sentToken_ = token;
    }
    if (state_ == State::Ready) {
        if (restarting)
            for (const Listener &listener : std::as_const(listeners_))
                sendListen(listener);
        co_return; // a renewed token: the listeners stand
    }
    state_ = State::Ready;
    for (const Listener &listener : std::as_const(listeners_))
        sendListen(listener);
    if (!topics_.isEmpty())
        sendSubscribe(topics_.keys());
    Q_EMIT ready();
}

void RemoteListenChannel::closed()
{
    const bool wasReached = state_ != State::Connecting;
    const QString why = socket_ ? socket_->errorString() : QString();
    state_ = State::Closed;
    connectTimer_.stop();
    keepAliveTimer_.stop();
    if (socket_) {
        socket_->disconnect(this);
        socket_.release()->deleteLater();
    }
    ++generation_;
    if (!wasReached) {
        qCInfo(lcFirebase).noquote() << "live connection: server"
                                     << connection_->currentAddress().toDisplayString()
                                     << "not reached:" << why;
        connection_->failOver();
        if (++unreached_ >= connection_->addresses().size()) {
            unreached_ = 0;
            Q_EMIT unreachable(why.isEmpty() ? QStringLiteral("the server cannot be reached") : why);
        }
    } else {
        qCInfo(lcFirebase) << "live connection closed; reconnecting";
    }
    scheduleReconnect();
}

void RemoteListenChannel::scheduleReconnect()
{
    if (reconnectTimer_.isActive() || state_ != State::Closed)
        return;
    // Exponential back-off with jitter, so many clients of a restarted instance do not return at
    // the same moment.
    const qint64 ceiling
        = std::min<qint64>(backoff_.max.count(), backoff_.initial.count() << std::min(attempts_, 16));
    const qint64 delay = ceiling / 2 + QRandomGenerator::global()->bounded(ceiling / 2 + 1);
    ++attempts_;
    reconnectTimer_.start(int(delay));
}

void RemoteListenChannel::reconnectNow()
{
    attempts_ = 0;
    if (state_ == State::Closed) {
        open();
        return;
    }
    // Closed here and opened again at once, without waiting for the socket's own goodbye.
    if (socket_) {
        socket_->disconnect(this);
        socket_->abort();
        socket_.release()->deleteLater();
    }
    ++generation_;
    state_ = State::Closed;
    connectTimer_.stop();
    keepAliveTimer_.stop();
    open();
}

void RemoteListenChannel::keepAlive()
{
    if (!socket_)
        return;
    if (awaitingPong_) {
        qCInfo(lcFirebase) << "live connection: no answer to a ping; reconnecting";
        socket_->abort();
        return;
    }
    awaitingPong_ = true;
    socket_->ping();
}

void RemoteListenChannel::received(const QString &text)
{
    awaitingPong_ = false;
    attempts_ = 0;
    const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
    const QString type = message.value(QStringLiteral("type")).toString();
    if (type == QLatin1String("message")) {
        Q_EMIT topicMessage(message.value(QStringLiteral("message")).toObject());
        return;
    }
    if (type == QLatin1String("subscribed")) {
        const qint64 time = message.value(QStringLiteral("time")).toInteger();
        for (const auto &topic : message.value(QStringLiteral("topics")).toArray()) {
            const auto it = topics_.find(topic.toString());
            if (it == topics_.end() || time <= 0)
                continue;
            if (!it->from)
                it->from = time;
            it->until = std::max(it->until.value_or(0), time);
        }
        Q_EMIT topicsSubscribed();
        return;
    }
    // The caller's token refused, expired or revoked: the connection is anonymous now, and the server
    // says so before its listeners answer as nobody. The identity service renews the token (a session
    // the server ended brings a new connection instead); the listeners wait for it.
    if (type == QLatin1String("error") && !message.contains(QStringLiteral("id"))
        && message.value(QStringLiteral("code")) == QLatin1String("unauthenticated")) {
        const bool recovering = state_ == State::Ready && !renewing_;
        renewing_ = state_ == State::Ready;
        const quint64 generation = generation_;
        Q_EMIT connection_->tokenRefused();
        if (recovering)
            authenticate(generation);
        return;
    }
    if (type != QLatin1String("snapshot") && type != QLatin1String("error"))
        return;
    const auto wire = wires_.constFind(quint64(message.value(QStringLiteral("id")).toInteger()));
    // Ended here meanwhile or started again under another id; or answered as nobody.
    if (wire == wires_.constEnd() || renewing_)
        return;
    const quint64 id = *wire;
    const MessageHandler handler = listeners_.value(id).handler; // the handler may end listeners
    if (type == QLatin1String("error")) {
        wires_.erase(wire);
        listeners_.remove(id);
    }
    handler(message);
}

void RemoteListenChannel::sendListen(const Listener &listener)
{
    QJsonObject message = listener.target;
    message.insert(QStringLiteral("type"), QStringLiteral("listen"));
    message.insert(QStringLiteral("id"), qint64(listener.wire));
    send(message);
}

void RemoteListenChannel::send(const QJsonObject &message)
{
    if (socket_)
        socket_->sendTextMessage(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
}

} // namespace norvind::firebase
