// Push messaging client (permission, topic subscriptions, initial, opened and foreground messages)
// and the publishing side backend code uses. This machine's permission and subscriptions live in a
// document store on this machine; published messages in a store's reserved collection. With the
// embedded services both are the one embedded store, followed live, and a message published to a
// topic reaches every running application on the machine subscribed to it. With norvind-server the
// device's topics go to the server over the live connection and the server pushes the messages
// published to them: a device that comes back (a dropped connection, or the next run) within a day
// receives the messages it missed, at most the 50 newest, each once.
#pragma once

#include "firebase/firestore.h"

#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariantMap>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace norvind::firebase {

enum class AuthorizationStatus { NotDetermined, Denied, Authorized, Provisional };

struct NotificationSettings {
    AuthorizationStatus authorizationStatus = AuthorizationStatus::NotDetermined;
};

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

class RemoteFirestore;
class WriteBatch;

class FirebaseMessaging : public QObject {
    Q_OBJECT
public:
    // The default app's messaging; throws FirebaseException "unavailable" before the app is set up.
    static FirebaseMessaging &instance();
    // Messaging over a given store's database (tests, tools).
    explicit FirebaseMessaging(const FirebaseFirestore &store, QObject *parent = nullptr);
    // This device's settings in a store on this machine, the messages from norvind-server through
    // the store's live connection; the messages missed since this device was last connected are
    // delivered too, each once.
    FirebaseMessaging(
        const FirebaseFirestore &device, std::shared_ptr<RemoteFirestore> server, QObject *parent = nullptr);
    ~FirebaseMessaging() override;

    // Asks for permission to show notifications. The desktop has no prompt of its own: the answer
    // is the one set below (granted unless a test sets another), and it is kept as the settings.
    QCoro::Task<NotificationSettings> requestPermission();
    void setPermissionAnswer(AuthorizationStatus answer) { permissionAnswer_ = answer; }
    QCoro::Task<NotificationSettings> getNotificationSettings();
    QCoro::Task<void> subscribeToTopic(QString topic);
    QCoro::Task<void> unsubscribeFromTopic(QString topic);
    QCoro::Task<QStringList> subscribedTopics();
    // The message whose notification launched the application, handed out once: the first call
    // takes it, later calls answer none.
    QCoro::Task<std::optional<RemoteMessage>> getInitialMessage();
    // Sets the launching message (the process entry when started from a notification; tests).
    void setInitialMessage(std::optional<RemoteMessage> message) { initialMessage_ = std::move(message); }
    // Tells the listeners that the user opened a notification of this message (the local
    // notification display calls it on a click).
    void openedByUser(const RemoteMessage &message) { Q_EMIT messageOpenedApp(message); }

Q_SIGNALS:
    // A message to a subscribed topic, received while the application runs.
    void messageReceived(const norvind::firebase::RemoteMessage &message);
    // A notification the user opened while the application runs.
    void messageOpenedApp(const norvind::firebase::RemoteMessage &message);

private:
    void start();
    QCoro::Task<> connectToServer();
    QCoro::Task<void> changeTopic(QString topic, bool subscribe);
    void deliver(const RemoteMessage &message);
    void record();
    FirebaseFirestore store_;
    FirebaseFirestore messages_;
    std::shared_ptr<RemoteFirestore> server_;
    QSet<QString> topics_;
    QSet<QString> delivered_; // ids of the server's messages delivered lately on this device
    QStringList deliveredOrder_; // the same, oldest first, to forget the oldest
    bool recordPending_ = false;
    ListenerRegistration topicsRegistration_;
    ListenerRegistration registration_;
    bool started_ = false;
    AuthorizationStatus permissionAnswer_ = AuthorizationStatus::Authorized;
    std::optional<RemoteMessage> initialMessage_;
};

// Topic requests carried out one after the other in the order they were asked, each once the one
// before it has ended, so a later change never overtakes an earlier one. A failing request is
// logged and the next one goes on.
class TopicRequestQueue : public QObject {
    Q_OBJECT
public:
    explicit TopicRequestQueue(FirebaseMessaging &messaging, QObject *parent = nullptr);
    void subscribe(const QString &topic) { enqueue(topic, true); }
    void unsubscribe(const QString &topic) { enqueue(topic, false); }
    bool isIdle() const { return !running_; }
    // Resolves once every request asked so far has ended.
    QCoro::Task<> whenIdle();

Q_SIGNALS:
    void idle();

private:
    struct Request {
        QString topic;
        bool subscribe = true;
    };
    void enqueue(const QString &topic, bool subscribe);
    QCoro::Task<> run();
    FirebaseMessaging &messaging_;
    QList<Request> pending_;
    bool running_ = false;
};

// Throws FirebaseException "invalid-argument" for an empty or malformed topic name.
void checkTopic(const QString &topic);
// The topic of a topic message ("/topics/<topic>"), or an empty text.
QString topicOf(const RemoteMessage &message);
// The topic of one user's own devices, for what concerns that user alone: a signed-in application
// subscribes its user's, the backend publishes to it. Named by a digest of the lower-cased address
// (an address is no valid topic name).
QString userTopic(const QString &email);

// Backend side: publishes a message to a topic (written to the store; returns the message id).
// "invalid-argument" for an empty or malformed topic name.
QCoro::Task<QString> sendToTopic(const FirebaseFirestore &store, QString topic, RemoteMessage message);
// Backend side: adds the publication of a message to a batch of writes to the store (its admin
// side), so that the message goes out with the batch's other writes or not at all.
// "invalid-argument" for an empty or malformed topic name.
void addToTopic(
    WriteBatch &batch, const FirebaseFirestore &store, const QString &topic, const RemoteMessage &message);
// Follows the messages published to the store from now on: each reaches onMessage once, oldest
// first, on the receiver's thread. A burst of more than a hundred messages between two looks of the
// store may lose its oldest.
ListenerRegistration followPublishedMessages(
    const FirebaseFirestore &store, QObject *receiver, std::function<void(const RemoteMessage &)> onMessage);
// How long published messages are kept and how many a returning device catches up on.
constexpr qint64 kMessageLifetimeMs = qint64(24) * 3600 * 1000;
constexpr qsizetype kCatchUpMessages = 50;
// The messages published to the topics after since and within the last day: at most the
// kCatchUpMessages newest, oldest first.
QCoro::Task<QList<RemoteMessage>> recentMessages(
    FirebaseFirestore store, QStringList topics, QDateTime since);

// A message's form on norvind-server's live connection (server/README.md) and back.
QJsonObject encodeMessage(const RemoteMessage &message);
RemoteMessage decodeMessage(const QJsonObject &json);

} // namespace norvind::firebase

Q_DECLARE_METATYPE(norvind::firebase::RemoteMessage)
