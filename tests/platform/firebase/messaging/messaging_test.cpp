// Embedded messaging: permission (and the answer a test chooses), topic subscriptions kept in the
// store, requests carried out in order, the launching message, and a message published to a topic
// reaching the running applications subscribed to it as a foreground message. (Messaging through
// norvind-server is tested with the server.)
#include "firebase/messaging.h"
#include "firebase/published_messages.h"
#include "firebase/topic_request_queue.h"
#include "firebase/write_batch.h"
#include "support/test_store.h"
#include "support/wait_task.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace norvind::firebase;
using norvind::testing::errorCode;
using norvind::testing::TestStore;
using norvind::testing::wait;

class MessagingTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The first settings read reports NotDetermined and a request answers Authorized. A second
    // FirebaseMessaging on the same store then reads Authorized, so the answer is kept in the
    // store rather than in the object.
    void permissionIsAskedOnceAndKept()
    {
        QTemporaryDir dir;
        const FirebaseFirestore store = FirebaseFirestore::openEmbedded(dir.path());
        FirebaseMessaging messaging(store);
        QCOMPARE(wait(messaging.getNotificationSettings()).authorizationStatus,
            AuthorizationStatus::NotDetermined);
        QCOMPARE(wait(messaging.requestPermission()).authorizationStatus, AuthorizationStatus::Authorized);
        FirebaseMessaging again(store);
        QCOMPARE(wait(again.getNotificationSettings()).authorizationStatus, AuthorizationStatus::Authorized);
        // No launching message was set, so none is handed out.
        QVERIFY(!wait(messaging.getInitialMessage()).has_value());
    }

    void theLaunchingMessageIsHandedOutOnce()
    {
        QTemporaryDir dir;
        FirebaseMessaging messaging(FirebaseFirestore::openEmbedded(dir.path()));
        RemoteMessage launching;
        launching.data = { { QStringLiteral("type"), QStringLiteral("2") } };
        messaging.setInitialMessage(launching);
        // The first read returns the message set at launch; the second returns nothing, because it
        // is handed out only once.
        QCOMPARE(wait(messaging.getInitialMessage()), std::optional<RemoteMessage>(launching));
        QVERIFY(!wait(messaging.getInitialMessage()).has_value());
    }

    void permissionAnswerIsReplaceable_data()
    {
        QTest::addColumn<int>("answer");
        // Enum values travel through the data table as int and are converted back in the test.
        QTest::newRow("refused") << int(AuthorizationStatus::Denied);
        QTest::newRow("provisional") << int(AuthorizationStatus::Provisional);
    }
    void permissionAnswerIsReplaceable()
    {
        QFETCH(int, answer);
        const auto status = AuthorizationStatus(answer);
        QTemporaryDir dir;
        const FirebaseFirestore store = FirebaseFirestore::openEmbedded(dir.path());
        FirebaseMessaging messaging(store);
        // Replaces the Authorized answer that requestPermission otherwise gives; later settings
        // reads must report the chosen status too.
        messaging.setPermissionAnswer(status);
        QCOMPARE(wait(messaging.requestPermission()).authorizationStatus, status);
        QCOMPARE(wait(messaging.getNotificationSettings()).authorizationStatus, status);
    }

    void openedMessageReachesListeners()
    {
        QTemporaryDir dir;
        FirebaseMessaging messaging(FirebaseFirestore::openEmbedded(dir.path()));
        RemoteMessage clicked;
        clicked.data = { { QStringLiteral("type"), QStringLiteral("1") } };
        QSignalSpy opened(&messaging, &FirebaseMessaging::messageOpenedApp);
        messaging.openedByUser(clicked);
        // Checked right after openedByUser with no waiting, so the signal is emitted before the
        // call returns.
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.first().first().value<RemoteMessage>(), clicked);
    }

    void queuedTopicRequestsKeepTheirOrder()
    {
        QTemporaryDir dir;
        const FirebaseFirestore store = FirebaseFirestore::openEmbedded(dir.path());
        FirebaseMessaging messaging(store);
        TopicRequestQueue queue(messaging);
        queue.subscribe(QStringLiteral("a"));
        queue.unsubscribe(QStringLiteral("a"));
        // After all six requests run in queued order, only a remains subscribed, since b is
        // subscribed and then dropped.
        queue.subscribe(QStringLiteral("bad topic")); // fails, the rest goes on
        queue.subscribe(QStringLiteral("b"));
        queue.unsubscribe(QStringLiteral("b"));
        queue.subscribe(QStringLiteral("a"));
        // The requests are carried out asynchronously, so the queue is still busy right after they
        // are queued.
        QVERIFY(!queue.isIdle());
        wait(queue.whenIdle());
        QVERIFY(queue.isIdle());
        QCOMPARE(wait(messaging.subscribedTopics()), QStringList { QStringLiteral("a") });
        // whenIdle on a queue with nothing pending must still complete.
        wait(queue.whenIdle()); // idle already
    }

    void topicMessagesReachSubscribers()
    {
        QTemporaryDir dir;
        const FirebaseFirestore store = FirebaseFirestore::openEmbedded(dir.path());
        FirebaseMessaging messaging(store);
        QSignalSpy received(&messaging, &FirebaseMessaging::messageReceived);
        wait(messaging.subscribeToTopic(QStringLiteral("chechen")));
        wait(messaging.subscribeToTopic(QStringLiteral("dailyKicFr")));
        wait(messaging.unsubscribeFromTopic(QStringLiteral("dailyKicFr")));
        QCOMPARE(wait(messaging.subscribedTopics()), QStringList { QStringLiteral("chechen") });
        // A topic name containing a space and a slash is refused with invalid-argument.
        QCOMPARE(errorCode<FirebaseException>(
                     [&] { wait(messaging.subscribeToTopic(QStringLiteral("bad topic/x"))); }),
            QStringLiteral("invalid-argument"));

        RemoteMessage message;
        message.data = { { QStringLiteral("type"), QStringLiteral("3") },
            { QStringLiteral("questionId"), QStringLiteral("q1") } };
        message.notification
            = RemoteNotification { QStringLiteral("Forum"), QStringLiteral("A new question") };
        // Sent to the dropped topic first and to the subscribed one second; only the second may
        // arrive.
        wait(sendToTopic(store, QStringLiteral("dailyKicFr"), message));
        wait(sendToTopic(store, QStringLiteral("chechen"), message));
        QTRY_COMPARE(received.size(), 1);
        const RemoteMessage got = received.first().first().value<RemoteMessage>();
        // A topic message reports its origin as /topics/ followed by the topic name.
        QCOMPARE(got.from, QStringLiteral("/topics/chechen"));
        QCOMPARE(got.data, message.data);
        QCOMPARE(got.notification, message.notification);
        // The unsubscribed topic's message was not delivered: sent first, it was looked at first.
        QCOMPARE(received.size(), 1);
    }

    // On both storage engines: the newest messages of a burst published in one millisecond (one
    // batch) are exactly the last ones sent, oldest first.
    void aCatchUpIsBoundedToTheTopicsTheDayAndTheNewest()
    {
        const auto test = TestStore::create();
        const FirebaseFirestore store = test->store();
        // Pulls out each message's n so lists can be compared by sending order.
        const auto numbers = [](const QList<RemoteMessage> &messages) {
            QList<qint64> out;
            for (const RemoteMessage &message : messages)
                out.append(message.data.value(QStringLiteral("n")).toLongLong());
            return out;
        };
        // Older than a day: kept until the next publication prunes it, never caught up on.
        wait(store.admin()
                 .doc(QStringLiteral("__messages__/old"))
                 .set({ { QStringLiteral("topic"), QStringLiteral("poems") },
                     { QStringLiteral("data"), QVariantMap { { QStringLiteral("n"), -1 } } },
                     { QStringLiteral("sentTime"), QDateTime::currentDateTimeUtc().addDays(-2) } }));
        // recentMessages returns only messages sent strictly after the time given, as the check
        // against since below shows. Setting start a second back makes sure the burst falls after
        // it.
        const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-1);
        // Nothing reaches the store until commit, so every poems message and the other-topic
        // message land together.
        WriteBatch burst(store.admin());
        const auto send = [&](const QString &topic, int n) {
            RemoteMessage message;
            message.data = { { QStringLiteral("n"), n } };
            addToTopic(burst, store, topic, message);
        };
        // With k = kCatchUpMessages, poems gets n = 0 to k+4, which is k+5 messages and five more
        // than a catch-up returns; the other topic gets n = 1000.
        for (int n = 0; n < kCatchUpMessages + 5; ++n)
            send(QStringLiteral("poems"), n);
        send(QStringLiteral("other"), 1000);
        wait(burst.commit());

        // Asks for poems and for a topic with no messages. The two-day-old message, the other
        // topic and the five oldest poems are all left out.
        const QList<RemoteMessage> all
            = wait(recentMessages(store, { QStringLiteral("poems"), QStringLiteral("unused") }, start));
        QList<qint64> newest;
        for (int n = 5; n < kCatchUpMessages + 5; ++n)
            newest.append(n);
        // Expected n = 5 to k+4 in sending order: the newest k, oldest first.
        QCOMPARE(numbers(all), newest);
        QCOMPARE(topicOf(all.first()), QStringLiteral("poems"));
        // Encoding and then decoding a caught-up message must give back an equal message.
        QCOMPARE(decodeMessage(encodeMessage(all.last())), all.last());

        // Published one at a time: after the burst, in order; only what was sent after the time given.
        for (int n = kCatchUpMessages + 5; n < kCatchUpMessages + 8; ++n) {
            RemoteMessage message;
            message.data = { { QStringLiteral("n"), n } };
            wait(sendToTopic(store, QStringLiteral("poems"), message));
        }
        const QList<RemoteMessage> later = wait(recentMessages(store, { QStringLiteral("poems") }, start));
        // The catch-up is still capped at k entries, so mid(k - 3) keeps its last three, which
        // must be the three just sent: k+5, k+6 and k+7.
        QCOMPARE(numbers(later).mid(kCatchUpMessages - 3),
            (QList<qint64> { kCatchUpMessages + 5, kCatchUpMessages + 6, kCatchUpMessages + 7 }));
        // The bound is the last burst message's own sentTime. The expected list is built from
        // later by keeping only messages strictly newer than it.
        const QDateTime since = all.last().sentTime;
        QList<qint64> after;
        for (const RemoteMessage &message : later)
            if (message.sentTime > since)
                after.append(message.data.value(QStringLiteral("n")).toLongLong());
        QCOMPARE(numbers(wait(recentMessages(store, { QStringLiteral("poems") }, since))), after);
        // An invalid topic name in the list makes the query fail with invalid-argument.
        QCOMPARE(errorCode<FirebaseException>(
                     [&] { wait(recentMessages(store, { QStringLiteral("bad topic") }, start)); }),
            QStringLiteral("invalid-argument"));
    }
};

QTEST_GUILESS_MAIN(MessagingTest)
#include "messaging_test.moc"
