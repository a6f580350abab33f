// Push messaging over the document store: this machine's permission and topic subscriptions live in
// a reserved document, published messages in a reserved collection that every running application
// follows live, delivering the ones for its topics as foreground messages. With norvind-server the
// device's document stays on this machine, its topics go to the server over the live connection,
// and the messages the server pushes are delivered once each (their ids are remembered).
#include "firebase/messaging.h"

#include "firebase/firebase_app.h"
#include "firebase/logging.h"
#include "firebase/published_messages.h"

#include <QPointer>
#include <QTimer>

#include <memory>
#include <utility>

namespace norvind::firebase {

namespace {

const QString kSettingsPath = QStringLiteral("__messaging__/device");
// The ids of the server's messages a device remembers having delivered: more than a catch-up brings.
constexpr qsizetype kRememberedMessages = 4 * kCatchUpMessages;

AuthorizationStatus statusOf(const QString &text)
{
    if (text == QLatin1String("authorized"))
        return AuthorizationStatus::Authorized;
    if (text == QLatin1String("denied"))
        return AuthorizationStatus::Denied;
    if (text == QLatin1String("provisional"))
        return AuthorizationStatus::Provisional;
    return AuthorizationStatus::NotDetermined;
}

QCoro::Task<NotificationSettings> readSettings(FirebaseFirestore store)
{
    QCoro::Task<DocumentSnapshot> read = store.doc(kSettingsPath).get();
    const DocumentSnapshot snapshot = co_await read;
    co_return NotificationSettings { statusOf(
        snapshot.get(QString::fromLatin1("authorizationStatus")).toString()) };
}

QString textOf(AuthorizationStatus status)
{
    switch (status) {
    case AuthorizationStatus::Authorized:
        return QStringLiteral("authorized");
    case AuthorizationStatus::Denied:
        return QStringLiteral("denied");
    case AuthorizationStatus::Provisional:
        return QStringLiteral("provisional");
    case AuthorizationStatus::NotDetermined:
        break;
    }
    return QStringLiteral("notDetermined");
}

QCoro::Task<NotificationSettings> answer(FirebaseFirestore store, AuthorizationStatus status)
{
    QVariantMap data;
    data.insert(QString::fromLatin1("authorizationStatus"), textOf(status));
    QCoro::Task<void> write = store.doc(kSettingsPath).set(data, SetOptions { true });
    co_await write;
    co_return NotificationSettings { status };
}

QCoro::Task<void> writeTopic(FirebaseFirestore store, QString topic, bool subscribe)
{
    checkTopic(topic);
    QVariantMap data;
    data.insert(QString::fromLatin1("topics"),
        subscribe ? FieldValue::arrayUnion({ topic }) : FieldValue::arrayRemove({ topic }));
    QCoro::Task<void> write = store.doc(kSettingsPath).set(data, SetOptions { true });
    co_await write;
}

QCoro::Task<QStringList> readTopics(FirebaseFirestore store)
{
    QCoro::Task<DocumentSnapshot> read = store.doc(kSettingsPath).get();
    const DocumentSnapshot snapshot = co_await read;
    co_return snapshot.get(QString::fromLatin1("topics")).toStringList();
}

FirebaseMessaging::ServerChannel &serverChannel()
{
    static FirebaseMessaging::ServerChannel channel;
    return channel;
}

std::shared_ptr<TopicChannel> channelOf(const std::shared_ptr<FirestoreBackend> &store)
{
    return store && serverChannel() ? serverChannel()(store) : nullptr;
}

} // namespace

void FirebaseMessaging::setServerChannel(ServerChannel channel)
{
    serverChannel() = std::move(channel);
}

FirebaseMessaging &FirebaseMessaging::instance()
{
    static std::unique_ptr<FirebaseMessaging> messaging;
    if (!messaging) {
        const FirebaseApp *app = FirebaseApp::instance();
        std::shared_ptr<FirestoreBackend> server
            = app && app->remote() ? FirebaseFirestore::instance().backend() : nullptr;
        if (channelOf(server))
            // This device's settings are its own: they stay in its data folder.
            messaging = std::make_unique<FirebaseMessaging>(
                FirebaseFirestore::openEmbedded(app->dataFolder()), std::move(server));
        else
            messaging = std::make_unique<FirebaseMessaging>(FirebaseFirestore::instance());
    }
    return *messaging;
}

FirebaseMessaging::FirebaseMessaging(const FirebaseFirestore &store, QObject *parent)
    : QObject(parent)
    , store_(store.admin())
    , messages_(store.admin())
{
    qRegisterMetaType<RemoteMessage>();
    start();
}

FirebaseMessaging::FirebaseMessaging(
    const FirebaseFirestore &device, std::shared_ptr<FirestoreBackend> server, QObject *parent)
    : QObject(parent)
    , store_(device.admin())
    , server_(channelOf(server))
{
    qRegisterMetaType<RemoteMessage>();
    start();
}

FirebaseMessaging::~FirebaseMessaging() = default;

void FirebaseMessaging::start()
{
    topicsRegistration_
        = store_.doc(kSettingsPath).addSnapshotListener(this, [this](const DocumentSnapshot &doc) {
              const QStringList list = doc.get(QStringLiteral("topics")).toStringList();
              topics_ = QSet<QString>(list.cbegin(), list.cend());
          });
    if (server_) {
        connectToServer();
        return;
    }
    followPublishedMessages(messages_, this, [this](const RemoteMessage &message) {
        if (topics_.contains(topicOf(message)))
            Q_EMIT messageReceived(message);
    });
}

QCoro::Task<> FirebaseMessaging::connectToServer()
{
    // What this device has already received, its topics and when it was last connected, before
    // the server is asked for what it missed.
    QPointer<FirebaseMessaging> self(this);
    DocumentSnapshot device;
    try {
        QCoro::Task<DocumentSnapshot> reading = store_.doc(kSettingsPath).get();
        device = co_await reading;
    } catch (const std::exception &e) {
        qCWarning(lcFirebase).noquote() << "messaging: this device's settings cannot be read:" << e.what();
    }
    if (!self)
        co_return;
    const QStringList topics = device.get(QStringLiteral("topics")).toStringList();
    topics_.unite(QSet<QString>(topics.cbegin(), topics.cend()));
    for (const QVariant &id : device.get(QStringLiteral("delivered")).toList()) {
        if (!delivered_.contains(id.toString())) {
            delivered_.insert(id.toString());
            deliveredOrder_.append(id.toString());
        }
    }
    server_->followTopics(
        this, [this](const QJsonObject &message) { deliver(decodeMessage(message)); }, [this] { record(); });
    // The times the server gave for each topic on the last connection; a topic without (a device's
    // first run) does not replay what was sent before it was subscribed.
    const QVariantMap known = device.get(QStringLiteral("topicTimes")).toMap();
    QHash<QString, TopicChannel::TopicTimes> subscriptions;
    for (const QString &topic : topics) {
        const QVariantMap times = known.value(topic).toMap();
        TopicChannel::TopicTimes entry;
        if (times.contains(QStringLiteral("from")) && times.contains(QStringLiteral("until"))) {
            entry.from = times.value(QStringLiteral("from")).toLongLong();
            entry.until = times.value(QStringLiteral("until")).toLongLong();
        }
        subscriptions.insert(topic, entry);
    }
    server_->subscribeTopics(subscriptions);
}

void FirebaseMessaging::deliver(const RemoteMessage &message)
{
    if (message.messageId.isEmpty() || delivered_.contains(message.messageId))
        return;
    delivered_.insert(message.messageId);
    deliveredOrder_.append(message.messageId);
    // More than a catch-up can hold, so a message that can still come again is still known.
    while (deliveredOrder_.size() > kRememberedMessages)
        delivered_.remove(deliveredOrder_.takeFirst());
    if (topics_.contains(topicOf(message)))
        Q_EMIT messageReceived(message);
    record();
}

void FirebaseMessaging::record()
{
    // A burst of messages is recorded once.
    if (recordPending_)
        return;
    recordPending_ = true;
    QTimer::singleShot(0, this, [this] {
        recordPending_ = false;
        QVariantMap times;
        const QHash<QString, TopicChannel::TopicTimes> &topics = server_->topicTimes();
        for (auto it = topics.cbegin(); it != topics.cend(); ++it)
            if (it->from && it->until)
                times.insert(it.key(),
                    QVariantMap {
                        { QStringLiteral("from"), *it->from }, { QStringLiteral("until"), *it->until } });
        const QVariantMap data { { QStringLiteral("delivered"), QVariant(deliveredOrder_) },
            { QStringLiteral("topicTimes"), times } };
        [](FirebaseFirestore store, QVariantMap data) -> QCoro::Task<> {
            try {
                QCoro::Task<void> write = store.doc(kSettingsPath).set(data, SetOptions { true });
                co_await write;
            } catch (const std::exception &e) {
                qCWarning(lcFirebase).noquote()
                    << "messaging: the delivered messages were not recorded:" << e.what();
            }
        }(store_, data);
    });
}

QCoro::Task<NotificationSettings> FirebaseMessaging::requestPermission()
{
    return answer(store_, permissionAnswer_);
}

QCoro::Task<NotificationSettings> FirebaseMessaging::getNotificationSettings()
{
    return readSettings(store_);
}

QCoro::Task<void> FirebaseMessaging::subscribeToTopic(QString topic)
{
    return changeTopic(std::move(topic), true);
}

QCoro::Task<void> FirebaseMessaging::unsubscribeFromTopic(QString topic)
{
    return changeTopic(std::move(topic), false);
}

QCoro::Task<void> FirebaseMessaging::changeTopic(QString topic, bool subscribe)
{
    QPointer<FirebaseMessaging> self(this);
    std::shared_ptr<TopicChannel> server = server_;
    QCoro::Task<void> change = writeTopic(store_, topic, subscribe);
    co_await change;
    if (!self)
        co_return;
    // In force once the change is written, also before the settings' snapshot brings it.
    if (subscribe)
        topics_.insert(topic);
    else
        topics_.remove(topic);
    if (!server)
        co_return;
    // A topic subscribed now brings only what is sent from now on.
    if (subscribe)
        server->subscribeTopics({ { topic, {} } });
    else
        server->unsubscribeTopics({ topic });
}

QCoro::Task<QStringList> FirebaseMessaging::subscribedTopics()
{
    return readTopics(store_);
}

QCoro::Task<std::optional<RemoteMessage>> FirebaseMessaging::getInitialMessage()
{
    std::optional<RemoteMessage> message = std::exchange(initialMessage_, std::nullopt);
    co_return message;
}

} // namespace norvind::firebase
