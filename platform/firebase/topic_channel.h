// The server's side of this device's topic subscriptions: with norvind-server, the live connection
// subscribes the device's topics and pushes the messages published to them. The remote services'
// library provides it (firebase/remote/), so that the messaging client includes no implementation.
#pragma once

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace norvind::firebase {

class TopicChannel {
public:
    virtual ~TopicChannel() = default;

    // What this device knows of a topic's messages, in the server's time (ms): when its
    // subscription was first confirmed, and up to when every message of it had been sent.
    struct TopicTimes {
        std::optional<qint64> from;
        std::optional<qint64> until;
        bool operator==(const TopicTimes &) const = default;
    };
    // Subscribes this device to topics: the server pushes the messages published to them from now
    // on and, for a topic whose times are known (an earlier connection, an earlier run), those
    // published since then that the server still holds. A topic subscribed already keeps its times
    // when none are given. After a reconnection every topic is subscribed again from its own times.
    // Connects when not connected.
    virtual void subscribeTopics(const QHash<QString, TopicTimes> &topics) = 0;
    virtual void unsubscribeTopics(const QStringList &topics) = 0;
    virtual const QHash<QString, TopicTimes> &topicTimes() const = 0;
    // Hands the receiver, on its thread and while it lives, each message published to a subscribed
    // topic (the protocol's "message" object) and each confirmation of topics by the server (their
    // times moved on).
    virtual void followTopics(QObject *receiver, std::function<void(const QJsonObject &)> onMessage,
        std::function<void()> onSubscribed)
        = 0;
};

} // namespace norvind::firebase
