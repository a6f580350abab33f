// The live connection to norvind-server: one WebSocket per client ("/v1/listen") that carries every
// listener of the program and the device's topic subscriptions. It authenticates first, reconnects
// with back-off when the connection drops (to the next address when one cannot be reached) and then
// sends its authentication, every listener and its topics again, so each listener gets a fresh
// snapshot and the messages published to the topics meanwhile come too. When the server refuses its
// token (a new role revokes it), the listeners wait for the renewed one and then start again, unseen.
#pragma once

#include "firebase/remote/remote_connection.h"
#include "firebase/topic_channel.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QWebSocket;

namespace norvind::firebase {

struct RemoteBackoff {
    std::chrono::milliseconds initial { 250 };
    std::chrono::milliseconds max { 15000 };
    // The server pings every 20 s; a connection that answers none of our own pings within one
    // interval is taken as dead.
    std::chrono::milliseconds keepAlive { 20000 };
};

class RemoteListenChannel : public QObject, public TopicChannel {
    Q_OBJECT
public:
    explicit RemoteListenChannel(std::shared_ptr<RemoteConnection> connection, QObject *parent = nullptr);
    ~RemoteListenChannel() override;

    void setBackoff(RemoteBackoff backoff) { backoff_ = backoff; }

    // The server's messages for one listener ("snapshot", then "error" once, which ends it).
    using MessageHandler = std::function<void(const QJsonObject &)>;
    // Starts a listener; target holds "query" or "document" as the protocol says. Connects when
    // not connected (at once, even while waiting out a back-off).
    quint64 listen(QJsonObject target, MessageHandler handler);
    void unlisten(quint64 id);
    bool isListening(quint64 id) const { return listeners_.contains(id); }
    // Connected and authenticated.
    bool isReady() const { return state_ == State::Ready; }

    // The device's topics (TopicChannel).
    void subscribeTopics(const QHash<QString, TopicTimes> &topics) override;
    void unsubscribeTopics(const QStringList &topics) override;
    const QHash<QString, TopicTimes> &topicTimes() const override { return topics_; }
    void followTopics(QObject *receiver, std::function<void(const QJsonObject &)> onMessage,
        std::function<void()> onSubscribed) override;
    // A message may be sent again after a reconnection (its id tells); a catch-up starts this long
    // before the last time known, for messages still being committed then or stamped by an instance
    // whose clock is behind, but never before the topic's subscription.
    static constexpr qint64 kCatchUpMarginMs = qint64(5) * 60 * 1000;

Q_SIGNALS:
    // A message published to a subscribed topic (the protocol's "message" object).
    void topicMessage(const QJsonObject &message);
    // The server has confirmed topics (their times moved on).
    void topicsSubscribed();
    // Authenticated and every listener sent (again).
    void ready();
    // A connection round tried every address and reached none.
    void unreachable(const QString &why);

private:
    enum class State { Closed, Connecting, Authenticating, Ready };
    struct Listener {
        QJsonObject target;
        MessageHandler handler;
        quint64 wire = 0; // its id on the connection (a new one each time it starts again)
    };

    void open();
    void connected();
    void closed();
    void received(const QString &text);
    void scheduleReconnect();
    void reconnectNow();
    void keepAlive();
    QCoro::Task<> authenticate(quint64 generation);
    void sendListen(const Listener &listener);
    void sendSubscribe(const QStringList &topics);
    void send(const QJsonObject &message);

    std::shared_ptr<RemoteConnection> connection_;
    RemoteBackoff backoff_;
    std::unique_ptr<QWebSocket> socket_;
    State state_ = State::Closed;
    quint64 generation_ = 0; // the current socket; work of an older one is dropped
    int attempts_ = 0; // reconnections since the last message from the server
    int unreached_ = 0; // addresses that could not be reached in a row
    bool awaitingPong_ = false;
    QTimer reconnectTimer_;
    QTimer connectTimer_;
    QTimer keepAliveTimer_;
    quint64 nextId_ = 1;
    QHash<quint64, Listener> listeners_;
    QHash<quint64, quint64> wires_; // a listener's id on the connection -> its own
    QString sentToken_; // the token of the connection's last "auth"
    // The server refused the token and answers the listeners as nobody: until the renewed token is
    // sent they hear nothing, then each starts again under a new id.
    bool renewing_ = false;
    QHash<QString, TopicTimes> topics_;
};

} // namespace norvind::firebase
