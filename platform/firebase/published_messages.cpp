// Published messages as documents of a reserved collection: each stored with an id that orders the
// messages of one millisecond, old ones removed as new ones are sent, followed live through a window
// of the newest.
#include "firebase/published_messages.h"

#include "firebase/logging.h"
#include "firebase/write_batch.h"

#include <QRandomGenerator>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <memory>
#include <utility>

namespace norvind::firebase {

namespace {

const QString kMessages = QStringLiteral("__messages__");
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

QCoro::Task<QString> sendToTopic(const FirebaseFirestore &store, QString topic, RemoteMessage message)
{
    return publish(store.admin(), std::move(topic), std::move(message));
}

void addToTopic(
    WriteBatch &batch, const FirebaseFirestore &store, const QString &topic, const RemoteMessage &message)
{
    batch.set(store.admin().collection(kMessages).doc(orderedMessageId()), messageDocument(topic, message));
}

namespace {

// One follow of the published messages, a child of its receiver. A look at the store that fails
// (the database refused a statement) ends that listener, not the follow: it listens again after a
// pause, and what was published meanwhile arrives with the first snapshot of the new listener.
class Following : public QObject {
public:
    Following(Query window, QObject *receiver, std::function<void(const RemoteMessage &)> onMessage)
        : QObject(receiver)
        , window_(std::move(window))
        , onMessage_(std::move(onMessage))
    {
        listen();
    }

private:
    void listen()
    {
        registration_ = window_.addSnapshotListener(
            this, [this](const QuerySnapshot &snapshot) { take(snapshot); },
            [this](const FirebaseException &error) {
                qCWarning(lcFirebase).noquote()
                    << "messaging: the published messages cannot be followed:" << error.code()
                    << error.message() << "- looking again in" << pauseMs_ << "ms";
                QTimer::singleShot(pauseMs_, this, [this] { listen(); });
                pauseMs_ = qMin(pauseMs_ * 2, kMaxRefollowPauseMs);
            });
    }

    void take(const QuerySnapshot &snapshot)
    {
        pauseMs_ = kFirstRefollowPauseMs;
        QSet<QString> window;
        QList<RemoteMessage> news;
        // Newest first in the snapshot; delivered oldest first.
        for (qsizetype i = snapshot.size() - 1; i >= 0; --i) {
            const DocumentSnapshot &doc = snapshot.docs().at(i);
            window.insert(doc.id());
            if (seen_.contains(doc.id())
                || (first_ && doc.get(QStringLiteral("sentTime")).toDateTime() < since_))
                continue;
            news.append(messageOf(doc));
        }
        // A message that left the window never comes back to it.
        seen_ = window;
        first_ = false;
        for (const RemoteMessage &message : std::as_const(news))
            onMessage_(message);
    }

    static constexpr int kFirstRefollowPauseMs = 250;
    static constexpr int kMaxRefollowPauseMs = 30000;

    Query window_;
    std::function<void(const RemoteMessage &)> onMessage_;
    ListenerRegistration registration_;
    int pauseMs_ = kFirstRefollowPauseMs;
    QSet<QString> seen_;
    bool first_ = true;
    // Only messages sent from now on are news; after the first look, any message not seen is.
    QDateTime since_ = QDateTime::currentDateTimeUtc().addMSecs(-1);
};

} // namespace

void followPublishedMessages(
    const FirebaseFirestore &store, QObject *receiver, std::function<void(const RemoteMessage &)> onMessage)
{
    new Following(
        store.admin().collection(kMessages).orderBy(QStringLiteral("sentTime"), true).limit(kFollowedWindow),
        receiver, std::move(onMessage));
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

} // namespace norvind::firebase
