// Push messaging client (permission, topic subscriptions, initial, opened and foreground messages)
// and the publishing side backend code uses. This machine's permission and subscriptions live in a
// document store on this machine; published messages in a store's reserved collection, followed
// live. With the embedded services both are the one embedded store, and a message published to a
// topic reaches every running application on the machine subscribed to it. With norvind-server the
// messages are the server's, reached through its listeners: a device that comes back (a dropped
// connection, or the next run) within a day receives the messages it missed, at most the 50 newest,
// each once.
#pragma once

#include "firebase/firestore.h"

#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariantMap>
#include <qcoro/qcorotask.h>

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

class MessagingBackend;

class FirebaseMessaging : public QObject {
    Q_OBJECT
public:
    // The default app's messaging; throws FirebaseException "unavailable" before the app is set up.
    static FirebaseMessaging &instance();
    // Messaging over a given store's database (tests, tools).
    explicit FirebaseMessaging(const FirebaseFirestore &store, QObject *parent = nullptr);
    // This device's settings in one store, the published messages in another (the server's); the
    // messages missed since the last one delivered on this device are delivered too.
    FirebaseMessaging(
        const FirebaseFirestore &device, const FirebaseFirestore &messages, QObject *parent = nullptr);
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
    QCoro::Task<> catchUp();
    void deliver(const QuerySnapshot &snapshot);
    FirebaseFirestore store_;
    FirebaseFirestore messages_;
    bool catchUp_ = false;
    QSet<QString> topics_;
    QSet<QString> delivered_; // ids of the messages seen in the followed window
    bool baseline_ = false; // the first snapshot of a device's first run only marks what exists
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

// Backend side: publishes a message to a topic (written to the store; returns the message id).
// "invalid-argument" for an empty or malformed topic name.
QCoro::Task<QString> sendToTopic(const FirebaseFirestore &store, QString topic, RemoteMessage message);

} // namespace norvind::firebase

Q_DECLARE_METATYPE(norvind::firebase::RemoteMessage)
