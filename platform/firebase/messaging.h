// Push messaging client (permission, topic subscriptions, initial, opened and foreground messages).
// This machine's permission and subscriptions live in a document store on this machine; published
// messages in a store's reserved collection (published_messages.h, the publishing side backend code
// uses). With the embedded services both are the one embedded store, followed live, and a message
// published to a topic reaches every running application on the machine subscribed to it. With
// norvind-server the device's topics go to the server over the live connection and the server pushes
// the messages published to them: a device that comes back (a dropped connection, or the next run)
// within a day receives the messages it missed, at most the 50 newest, each once.
#pragma once

#include "firebase/firestore.h"
#include "firebase/topic_channel.h"
#include "firebase/topic_message.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace norvind::firebase {

enum class AuthorizationStatus { NotDetermined, Denied, Authorized, Provisional };

struct NotificationSettings {
    AuthorizationStatus authorizationStatus = AuthorizationStatus::NotDetermined;
};

class FirebaseMessaging : public QObject {
    Q_OBJECT
public:
    // The default app's messaging; throws FirebaseException "unavailable" before the app is set up.
    static FirebaseMessaging &instance();
    // Messaging over a given store's database (tests, tools).
    explicit FirebaseMessaging(const FirebaseFirestore &store, QObject *parent = nullptr);
    // This device's settings in a store on this machine, the messages from norvind-server through
    // the live connection of its store (server); the messages missed since this device was last
    // connected are delivered too, each once.
    FirebaseMessaging(
        const FirebaseFirestore &device, std::shared_ptr<FirestoreBackend> server, QObject *parent = nullptr);
    ~FirebaseMessaging() override;

    // The topic channel of a store of norvind-server (its live connection's); none for any other
    // store. The remote services' library installs it (firebase/remote/remote_services.h).
    using ServerChannel
        = std::function<std::shared_ptr<TopicChannel>(const std::shared_ptr<FirestoreBackend> &store)>;
    static void setServerChannel(ServerChannel channel);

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
    std::shared_ptr<TopicChannel> server_;
    QSet<QString> topics_;
    QSet<QString> delivered_; // ids of the server's messages delivered lately on this device
    QStringList deliveredOrder_; // the same, oldest first, to forget the oldest
    bool recordPending_ = false;
    ListenerRegistration topicsRegistration_;
    bool started_ = false;
    AuthorizationStatus permissionAnswer_ = AuthorizationStatus::Authorized;
    std::optional<RemoteMessage> initialMessage_;
};

} // namespace norvind::firebase
