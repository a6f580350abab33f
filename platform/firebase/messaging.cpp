// Push messaging over the document store: this machine's permission and topic subscriptions live in
// a reserved document, published messages in a reserved collection that every running application
// follows live, delivering the ones for its topics as foreground messages. With norvind-server the
// device's document stays on this machine and the messages are followed at the server.
#include "firebase/messaging.h"

#include "firebase/firebase_app.h"
#include "firebase/logging.h"

#include <qcoro/qcorosignal.h>

#include <QPointer>
#include <QRegularExpression>
#include <QSet>

#include <memory>
#include <utility>

namespace norvind::firebase {

namespace {

const QString kSettingsPath = QStringLiteral("__messaging__/device");
const QString kMessages = QStringLiteral("__messages__");
// Published messages are kept this long, then removed by later publications.
constexpr qint64 kMessageLifetimeMs = qint64(24) * 3600 * 1000;
// The newest messages a device that comes back catches up on.
constexpr qint64 kCatchUpWindow = 50;

void checkTopic(const QString &topic)
{
    static const QRegularExpression valid(QStringLiteral("^[a-zA-Z0-9\\-_.~%]{1,900}$"));
    if (!valid.match(topic).hasMatch())
        throw FirebaseException(
            QStringLiteral("invalid-argument"), QStringLiteral("Invalid topic name: %1").arg(topic));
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

QCoro::Task<void> changeTopic(FirebaseFirestore store, QString topic, bool subscribe)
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

QCoro::Task<QString> publish(FirebaseFirestore store, QString topic, RemoteMessage message)
{
    checkTopic(topic);
    QVariantMap doc;
    doc.insert(QString::fromLatin1("topic"), topic);
    doc.insert(QString::fromLatin1("data"), message.data);
    doc.insert(QString::fromLatin1("hasNotification"), message.notification.has_value());
    doc.insert(QString::fromLatin1("title"), message.notification ? message.notification->title : QString());
    doc.insert(QString::fromLatin1("body"), message.notification ? message.notification->body : QString());
    doc.insert(QString::fromLatin1("sentTime"), FieldValue::serverTimestamp());
    const CollectionReference messages = store.collection(kMessages);
    QCoro::Task<DocumentReference> add = messages.add(doc);
    const DocumentReference ref = co_await add;

    // Old messages go; nobody receives a message after the run it was sent in.
    const QDateTime cutoff = QDateTime::currentDateTimeUtc().addMSecs(-kMessageLifetimeMs);
    QCoro::Task<QuerySnapshot> oldest = messages.orderBy(QString::fromLatin1("sentTime")).limit(50).get();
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
        if (app && app->remote())
            // This device's settings are its own: they stay in its data folder.
            messaging = std::make_unique<FirebaseMessaging>(
                FirebaseFirestore::openEmbedded(app->dataFolder()), FirebaseFirestore::instance());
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
    const FirebaseFirestore &device, const FirebaseFirestore &messages, QObject *parent)
    : QObject(parent)
    , store_(device.admin())
    , messages_(messages.admin())
    , catchUp_(true)
{
    qRegisterMetaType<RemoteMessage>();
    start();
}

FirebaseMessaging::~FirebaseMessaging() = default;

void FirebaseMessaging::start()
{
    if (started_)
        return;
    started_ = true;
    topicsRegistration_
        = store_.doc(kSettingsPath).addSnapshotListener(this, [this](const DocumentSnapshot &doc) {
              const QStringList list = doc.get(QStringLiteral("topics")).toStringList();
              topics_ = QSet<QString>(list.cbegin(), list.cend());
          });
    if (catchUp_) {
        catchUp();
        return;
    }
    // Only messages sent from now on are foreground messages of this run.
    const QDateTime since = QDateTime::currentDateTimeUtc().addMSecs(-1);
    registration_ = messages_.collection(kMessages)
                        .orderBy(QStringLiteral("sentTime"), true)
                        .limit(20)
                        .addSnapshotListener(this, [this, since](const QuerySnapshot &snapshot) {
                            // Newest first in the snapshot; delivered oldest first.
                            for (qsizetype i = snapshot.size() - 1; i >= 0; --i) {
                                const DocumentSnapshot &doc = snapshot.docs().at(i);
                                if (doc.get(QStringLiteral("sentTime")).toDateTime() < since
                                    || delivered_.contains(doc.id()))
                                    continue;
                                delivered_.insert(doc.id());
                                if (topics_.contains(doc.get(QStringLiteral("topic")).toString()))
                                    Q_EMIT messageReceived(messageOf(doc));
                            }
                        });
}

QCoro::Task<> FirebaseMessaging::catchUp()
{
    // What this device has already seen, and its topics, before the first snapshot is judged.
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
    baseline_ = !device.contains(QStringLiteral("delivered"));
    for (const QVariant &id : device.get(QStringLiteral("delivered")).toList())
        delivered_.insert(id.toString());
    registration_ = messages_.collection(kMessages)
                        .orderBy(QStringLiteral("sentTime"), true)
                        .limit(kCatchUpWindow)
                        .addSnapshotListener(
                            this, [this](const QuerySnapshot &snapshot) { deliver(snapshot); },
                            [](const FirebaseException &error) {
                                qCWarning(lcFirebase).noquote()
                                    << "messaging: the published messages cannot be followed:" << error.code()
                                    << error.message();
                            });
}

void FirebaseMessaging::deliver(const QuerySnapshot &snapshot)
{
    const QDateTime cutoff = QDateTime::currentDateTimeUtc().addMSecs(-kMessageLifetimeMs);
    bool changed = baseline_;
    // Newest first in the snapshot; delivered oldest first.
    for (qsizetype i = snapshot.size() - 1; i >= 0; --i) {
        const DocumentSnapshot &doc = snapshot.docs().at(i);
        if (delivered_.contains(doc.id()))
            continue;
        delivered_.insert(doc.id());
        changed = true;
        // A device's first run does not replay what was sent before it followed the messages.
        if (baseline_ || doc.get(QStringLiteral("sentTime")).toDateTime() < cutoff)
            continue;
        if (topics_.contains(doc.get(QStringLiteral("topic")).toString()))
            Q_EMIT messageReceived(messageOf(doc));
    }
    baseline_ = false;
    if (!changed)
        return;
    // Only the followed window can hold a message not yet seen, so its ids are all there is to keep.
    QVariantList seen;
    for (const DocumentSnapshot &doc : snapshot.docs())
        seen.append(doc.id());
    delivered_ = QSet<QString>();
    for (const QVariant &id : std::as_const(seen))
        delivered_.insert(id.toString());
    [](FirebaseFirestore store, QVariantList ids) -> QCoro::Task<> {
        try {
            QCoro::Task<void> write
                = store.doc(kSettingsPath)
                      .set(QVariantMap { { QStringLiteral("delivered"), ids } }, SetOptions { true });
            co_await write;
        } catch (const std::exception &e) {
            qCWarning(lcFirebase).noquote()
                << "messaging: the delivered messages were not recorded:" << e.what();
        }
    }(store_, seen);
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
    return changeTopic(store_, std::move(topic), true);
}

QCoro::Task<void> FirebaseMessaging::unsubscribeFromTopic(QString topic)
{
    return changeTopic(store_, std::move(topic), false);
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

} // namespace norvind::firebase
