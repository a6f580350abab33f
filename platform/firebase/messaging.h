// Push messaging client (permission, topic subscriptions, initial, opened and foreground messages)
// and the publishing side backend code uses. The embedded implementation keeps this machine's
// subscriptions in the document store's database; a message published to a topic reaches every
// running application on the machine subscribed to it as a foreground message.
#pragma once

#include "firebase/firestore.h"

#include <QDateTime>
#include <QObject>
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
    FirebaseFirestore store_;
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
