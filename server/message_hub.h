// The topic messages of one instance: which of its connections subscribe to which topics, and the
// messages published anywhere in the community (by the triggers and the daily selection of any
// instance) pushed to them. The messages are followed in the document store, so a message written
// through another instance arrives the way its listeners' changes do.
#pragma once

#include <firebase/firestore.h>

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>

namespace norvind::server {

class MessageHub : public QObject {
    Q_OBJECT
public:
    // Sends the text of one "message" of a topic to a connection.
    using Sink = std::function<void(const QString &topic, const QString &text)>;

    explicit MessageHub(const firebase::FirebaseFirestore &store, QObject *parent = nullptr);
    ~MessageHub() override;

    // A connection's topics; the sink is kept until the connection leaves.
    void subscribe(const QObject *connection, const QStringList &topics, Sink sink);
    void unsubscribe(const QObject *connection, const QStringList &topics);
    void leave(const QObject *connection);
    QSet<QString> topics(const QObject *connection) const;

private:
    void publish(const QString &topic, const QString &text);

    QHash<const QObject *, Sink> sinks_;
    QHash<const QObject *, QSet<QString>> topicsOf_;
    QHash<QString, QSet<const QObject *>> subscribers_;
};

} // namespace norvind::server
