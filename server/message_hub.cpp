// Topic subscriptions of an instance's connections and the fan-out of published messages.
#include "message_hub.h"

#include <firebase/published_messages.h>

#include <QJsonDocument>
#include <QJsonObject>

namespace norvind::server {

MessageHub::MessageHub(const firebase::FirebaseFirestore &store, QObject *parent)
    : QObject(parent)
{
    // Each message followed in the store becomes one compact JSON text, {"type": "message",
    // "message": ...}, handed to publish under the message's topic.
    firebase::followPublishedMessages(store, this, [this](const firebase::RemoteMessage &message) {
        const QJsonObject json { { QStringLiteral("type"), QStringLiteral("message") },
            { QStringLiteral("message"), firebase::encodeMessage(message) } };
        // Encoded once for every subscriber.
        publish(firebase::topicOf(message),
            QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact)));
    });
}

MessageHub::~MessageHub() = default;

void MessageHub::subscribe(const QObject *connection, const QStringList &topics, Sink sink)
{
    // insert replaces any earlier sink of the connection, so subscribing again sends all its
    // topics to the newest sink; topics are only ever added here.
    sinks_.insert(connection, std::move(sink));
    QSet<QString> &mine = topicsOf_[connection];
    for (const QString &topic : topics) {
        mine.insert(topic);
        // Two indexes kept in step: topicsOf_ per connection for leave and topics, subscribers_
        // per topic for publish.
        subscribers_[topic].insert(connection);
    }
}

void MessageHub::unsubscribe(const QObject *connection, const QStringList &topics)
{
    // A connection that never subscribed has nothing to remove; topics it does not hold are
    // skipped.
    const auto mine = topicsOf_.find(connection);
    if (mine == topicsOf_.end())
        return;
    for (const QString &topic : topics) {
        mine->remove(topic);
        const auto subscribers = subscribers_.find(topic);
        if (subscribers == subscribers_.end())
            continue;
        subscribers->remove(connection);
        // An emptied topic is erased, so subscribers_ holds only topics someone listens to.
        if (subscribers->isEmpty())
            subscribers_.erase(subscribers);
    }
}

void MessageHub::leave(const QObject *connection)
{
    // The topics are taken as a list first, so unsubscribe edits the connection's set without
    // iterating it.
    unsubscribe(connection, topicsOf_.value(connection).values());
    topicsOf_.remove(connection);
    sinks_.remove(connection);
}

QSet<QString> MessageHub::topics(const QObject *connection) const
{
    // An unknown connection gets an empty set.
    return topicsOf_.value(connection);
}

void MessageHub::publish(const QString &topic, const QString &text)
{
    // A sink may make its connection leave (a closed socket); the set is copied first.
    const QSet<const QObject *> subscribers = subscribers_.value(topic);
    for (const QObject *connection : subscribers) {
        // A connection that left during this loop has no sink any more; the empty Sink is skipped.
        const Sink sink = sinks_.value(connection);
        if (sink)
            sink(topic, text);
    }
}

} // namespace norvind::server
