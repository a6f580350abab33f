// A topic message's name checks and its form on norvind-server's live connection.
#include "firebase/topic_message.h"

#include "firebase/document_codec.h"
#include "firebase/firebase_exception.h"

#include <QCryptographicHash>
#include <QJsonValue>
#include <QRegularExpression>

namespace norvind::firebase {

void checkTopic(const QString &topic)
{
    static const QRegularExpression valid(QStringLiteral("^[a-zA-Z0-9\\-_.~%]{1,900}$"));
    if (!valid.match(topic).hasMatch())
        throw FirebaseException(
            QStringLiteral("invalid-argument"), QStringLiteral("Invalid topic name: %1").arg(topic));
}

QString topicOf(const RemoteMessage &message)
{
    static const QString prefix = QStringLiteral("/topics/");
    return message.from.startsWith(prefix) ? message.from.mid(prefix.size()) : QString();
}

QString userTopic(const QString &email)
{
    const QByteArray digest
        = QCryptographicHash::hash(email.trimmed().toLower().toUtf8(), QCryptographicHash::Sha256);
    return QStringLiteral("user_") + QString::fromLatin1(digest.toHex());
}

QJsonObject encodeMessage(const RemoteMessage &message)
{
    QJsonObject json { { QStringLiteral("messageId"), message.messageId },
        { QStringLiteral("topic"), topicOf(message) },
        { QStringLiteral("data"), codec::toJson(message.data) },
        { QStringLiteral("sentTime"), message.sentTime.toMSecsSinceEpoch() } };
    if (message.notification)
        json.insert(QStringLiteral("notification"),
            QJsonObject { { QStringLiteral("title"), message.notification->title },
                { QStringLiteral("body"), message.notification->body } });
    return json;
}

RemoteMessage decodeMessage(const QJsonObject &json)
{
    RemoteMessage message;
    message.messageId = json.value(QStringLiteral("messageId")).toString();
    message.from = QStringLiteral("/topics/") + json.value(QStringLiteral("topic")).toString();
    message.data = codec::fromJson(json.value(QStringLiteral("data"))).toMap();
    const QJsonValue notification = json.value(QStringLiteral("notification"));
    if (notification.isObject())
        message.notification
            = RemoteNotification { notification.toObject().value(QStringLiteral("title")).toString(),
                  notification.toObject().value(QStringLiteral("body")).toString() };
    message.sentTime
        = QDateTime::fromMSecsSinceEpoch(json.value(QStringLiteral("sentTime")).toInteger(), Qt::UTC);
    return message;
}

} // namespace norvind::firebase
