// Push messaging over the document store: this machine's permission and topic subscriptions live in
// a reserved document, published messages in a reserved collection that every running application
// follows live, delivering the ones for its topics as foreground messages. With norvind-server the
// device's document stays on this machine, its topics go to the server over the live connection,
// and the messages the server pushes are delivered once each (their ids are remembered).
#include "firebase/messaging.h"

#include "firebase/document_codec.h"
#include "firebase/firebase_app.h"
#include "firebase/logging.h"
#include "firebase/remote/remote_firestore.h"
#include "firebase/write_batch.h"

#include <qcoro/qcorosignal.h>

#include <QCryptographicHash>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <memory>
#include <utility>

namespace norvind::firebase {

namespace {

const QString kSettingsPath = QStringLiteral("__messaging__/device");
const QString kMessages = QStringLiteral("__messages__");
// The ids of the server's messages a device remembers having delivered: more than a catch-up brings.
constexpr qsizetype kRememberedMessages = 4 * kCatchUpMessages;
// The messages a store's follower looks at: the newest, enough for any burst between two looks.
constexpr qint64 kFollowedWindow = 100;

// A published message's id, which orders the messages stamped in one millisecond: the writer's
// clock, then a sequence this process counts, then a random tail that keeps two processes' ids
// apart. Digits first, so every collation sorts them alike.
QString orderedMessageId()
{
    static std::atomic<quint64> sequence { 0 };
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyz";
    QString id = QStringLiteral("%1%2")
                     .arg(QDateTime::currentMSecsSinceEpoch(), 13, 10, QLatin1Char('0'))
                     .arg(sequence.fetch_add(1) % 1000000000000, 12, 10, QLatin1Char('0'));
    for (int i = 0; i < 6; ++i)
        id.append(QLatin1Char(alphabet[QRandomGenerator::global()->bounded(26)]));
    return id;
}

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

RemoteMessage messageOf(const DocumentSnapshot &doc)
{
    RemoteMessage message;
    message.messageId = doc.id();
    message.from = QStringLiteral("/topics/") + doc.get(QStringLiteral("topic")).toString();
    message.data = doc.get(QStringLiteral("data")).toMap();
    if (doc.get(QStringLiteral("hasNotification")).toBool())
        message.notification = RemoteNotification { doc.get(QStringLiteral("title")).toString(),
            doc.get(QStringLiteral("body")).toString() };
    message.sentTime = doc.get(QStringLiteral("sentTime")).toDateTime();
    return message;
}

// A published message as stored; throws for a malformed topic name.
QVariantMap messageDocument(const QString &topic, const RemoteMessage &message)
{
    checkTopic(topic);
    QVariantMap doc;
    doc.insert(QString::fromLatin1("topic"), topic);
    doc.insert(QString::fromLatin1("data"), message.data);
    doc.insert(QString::fromLatin1("hasNotification"), message.notification.has_value());
    doc.insert(QString::fromLatin1("title"), message.notification ? message.notification->title : QString());
    doc.insert(QString::fromLatin1("body"), message.notification ? message.notification->body : QString());
    doc.insert(QString::fromLatin1("sentTime"), FieldValue::serverTimestamp());
    return doc;
}

QCoro::Task<QString> publish(FirebaseFirestore store, QString topic, RemoteMessage message)
{
    const QVariantMap doc = messageDocument(topic, message);
    const CollectionReference messages = store.collection(kMessages);
    const DocumentReference ref = messages.doc(orderedMessageId());
    QCoro::Task<void> add = ref.set(doc);
    co_await add;

    // Old messages go; nobody receives a message after the run it was sent in. The oldest alone is
    // read first: it is seldom stale, and every message sent pays for this look.
    const QDateTime cutoff = QDateTime::currentDateTimeUtc().addMSecs(-kMessageLifetimeMs);
    const Query byAge = messages.orderBy(QString::fromLatin1("sentTime"));
    QCoro::Task<QuerySnapshot> probing = byAge.limit(1).get();
    const QuerySnapshot probe = co_await probing;
    if (probe.docs().isEmpty()
        || probe.docs().first().get(QString::fromLatin1("sentTime")).toDateTime() >= cutoff)
        co_return ref.id();
    QCoro::Task<QuerySnapshot> oldest = byAge.limit(50).get();
    const QuerySnapshot old = co_await oldest;
    for (const DocumentSnapshot &stale : old.docs()) {
        if (stale.get(QString::fromLatin1("sentTime")).toDateTime() >= cutoff)
            break;
        QCoro::Task<void> remove = stale.reference().remove();
        co_await remove;
    }
    co_return ref.id();
}

} // namespace

FirebaseMessaging &FirebaseMessaging::instance()
{
    static std::unique_ptr<FirebaseMessaging> messaging;
    if (!messaging) {
        const FirebaseApp *app = FirebaseApp::instance();
        auto server = app && app->remote()
            ? std::dynamic_pointer_cast<RemoteFirestore>(FirebaseFirestore::instance().backend())
            : nullptr;
        if (server)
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
    const FirebaseFirestore &device, std::shared_ptr<RemoteFirestore> server, QObject *parent)
    : QObject(parent)
    , store_(device.admin())
    , server_(std::move(server))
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
    registration_ = followPublishedMessages(messages_, this, [this](const RemoteMessage &message) {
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
    RemoteListenChannel &channel = server_->channel();
    connect(&channel, &RemoteListenChannel::topicMessage, this,
        [this](const QJsonObject &message) { deliver(decodeMessage(message)); });
    connect(&channel, &RemoteListenChannel::topicsSubscribed, this, &FirebaseMessaging::record);
    // The times the server gave for each topic on the last connection; a topic without (a device's
    // first run) does not replay what was sent before it was subscribed.
    const QVariantMap known = device.get(QStringLiteral("topicTimes")).toMap();
    QHash<QString, RemoteListenChannel::TopicTimes> subscriptions;
    for (const QString &topic : topics) {
        const QVariantMap times = known.value(topic).toMap();
        RemoteListenChannel::TopicTimes entry;
        if (times.contains(QStringLiteral("from")) && times.contains(QStringLiteral("until"))) {
            entry.from = times.value(QStringLiteral("from")).toLongLong();
            entry.until = times.value(QStringLiteral("until")).toLongLong();
        }
        subscriptions.insert(topic, entry);
    }
    channel.subscribeTopics(subscriptions);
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
        const QHash<QString, RemoteListenChannel::TopicTimes> &topics = server_->channel().topicTimes();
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
    std::shared_ptr<RemoteFirestore> server = server_;
    QCoro::Task<void> change = writeTopic(store_, topic, subscribe);
    co_await change;
    if (!self || !server)
        co_return;
    if (subscribe)
        topics_.insert(topic);
    else
        topics_.remove(topic);
    // A topic subscribed now brings only what is sent from now on.
    if (subscribe)
        server->channel().subscribeTopics({ { topic, {} } });
    else
        server->channel().unsubscribeTopics({ topic });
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

TopicRequestQueue::TopicRequestQueue(FirebaseMessaging &messaging, QObject *parent)
    : QObject(parent)
    , messaging_(messaging)
{ }

void TopicRequestQueue::enqueue(const QString &topic, bool subscribe)
{
    pending_.append(Request { topic, subscribe });
    if (!running_)
        run();
}

QCoro::Task<> TopicRequestQueue::run()
{
    running_ = true;
    while (!pending_.isEmpty()) {
        const Request request = pending_.takeFirst();
        try {
            QCoro::Task<void> change = request.subscribe ? messaging_.subscribeToTopic(request.topic)
                                                         : messaging_.unsubscribeFromTopic(request.topic);
            co_await change;
        } catch (const std::exception &e) {
            qCWarning(lcFirebase).noquote()
                << "messaging: the topic request for" << request.topic << "failed:" << e.what();
        }
    }
    running_ = false;
    Q_EMIT idle();
}

QCoro::Task<> TopicRequestQueue::whenIdle()
{
    if (running_)
        co_await qCoro(this, &TopicRequestQueue::idle);
}

QCoro::Task<QString> sendToTopic(const FirebaseFirestore &store, QString topic, RemoteMessage message)
{
    return publish(store.admin(), std::move(topic), std::move(message));
}

void addToTopic(
    WriteBatch &batch, const FirebaseFirestore &store, const QString &topic, const RemoteMessage &message)
{
    batch.set(store.admin().collection(kMessages).doc(orderedMessageId()), messageDocument(topic, message));
}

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

ListenerRegistration followPublishedMessages(
    const FirebaseFirestore &store, QObject *receiver, std::function<void(const RemoteMessage &)> onMessage)
{
    struct Follower {
        QSet<QString> seen;
        bool first = true;
        // Only messages sent from now on are news; after the first look, any message not seen is.
        QDateTime since = QDateTime::currentDateTimeUtc().addMSecs(-1);
    };
    auto follower = std::make_shared<Follower>();
    return store.admin()
        .collection(kMessages)
        .orderBy(QStringLiteral("sentTime"), true)
        .limit(kFollowedWindow)
        .addSnapshotListener(
            receiver,
            [follower, onMessage = std::move(onMessage)](const QuerySnapshot &snapshot) {
                QSet<QString> window;
                QList<RemoteMessage> news;
                // Newest first in the snapshot; delivered oldest first.
                for (qsizetype i = snapshot.size() - 1; i >= 0; --i) {
                    const DocumentSnapshot &doc = snapshot.docs().at(i);
                    window.insert(doc.id());
                    if (follower->seen.contains(doc.id())
                        || (follower->first
                            && doc.get(QStringLiteral("sentTime")).toDateTime() < follower->since))
                        continue;
                    news.append(messageOf(doc));
                }
                // A message that left the window never comes back to it.
                follower->seen = window;
                follower->first = false;
                for (const RemoteMessage &message : std::as_const(news))
                    onMessage(message);
            },
            [](const FirebaseException &error) {
                qCWarning(lcFirebase).noquote()
                    << "messaging: the published messages cannot be followed:" << error.code()
                    << error.message();
            });
}

QCoro::Task<QList<RemoteMessage>> recentMessages(FirebaseFirestore store, QStringList topics, QDateTime since)
{
    const QDateTime dayAgo = QDateTime::currentDateTimeUtc().addMSecs(-kMessageLifetimeMs);
    const QDateTime after = since.isValid() && since > dayAgo ? since : dayAgo;
    const FirebaseFirestore admin = store.admin();
    QList<RemoteMessage> found;
    topics.removeDuplicates();
    for (const QString &topic : std::as_const(topics)) {
        checkTopic(topic);
        QCoro::Task<QuerySnapshot> reading = admin.collection(kMessages)
                                                 .whereEqualTo(QStringLiteral("topic"), topic)
                                                 .orderBy(QStringLiteral("sentTime"), true)
                                                 .limit(kCatchUpMessages)
                                                 .get();
        const QuerySnapshot snapshot = co_await reading;
        for (const DocumentSnapshot &doc : snapshot.docs())
            if (doc.get(QStringLiteral("sentTime")).toDateTime() > after)
                found.append(messageOf(doc));
    }
    std::sort(found.begin(), found.end(), [](const RemoteMessage &a, const RemoteMessage &b) {
        return a.sentTime < b.sentTime || (a.sentTime == b.sentTime && a.messageId < b.messageId);
    });
    if (found.size() > kCatchUpMessages)
        found.remove(0, found.size() - kCatchUpMessages);
    co_return found;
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
