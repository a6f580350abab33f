// A push message to a topic: its record, the checks of a topic's name, and its form on
// norvind-server's live connection (server/README.md).
#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QMetaType>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace norvind::firebase {

struct RemoteNotification {
    QString title;
    QString body;
    bool operator==(const RemoteNotification &) const = default;
};

struct RemoteMessage {
    QString messageId;
    // "/topics/<topic>" for a topic message.
    QString from;
    QVariantMap data;
    std::optional<RemoteNotification> notification;
    QDateTime sentTime;
    bool operator==(const RemoteMessage &) const = default;
};

// Throws FirebaseException "invalid-argument" for an empty or malformed topic name.
void checkTopic(const QString &topic);
// The topic of a topic message ("/topics/<topic>"), or an empty text.
QString topicOf(const RemoteMessage &message);
// The topic of one user's own devices, for what concerns that user alone: a signed-in application
// subscribes its user's, the backend publishes to it. Named by a digest of the lower-cased address
// (an address is no valid topic name).
QString userTopic(const QString &email);

// A message's form on norvind-server's live connection (server/README.md) and back.
QJsonObject encodeMessage(const RemoteMessage &message);
RemoteMessage decodeMessage(const QJsonObject &json);

} // namespace norvind::firebase

Q_DECLARE_METATYPE(norvind::firebase::RemoteMessage)
