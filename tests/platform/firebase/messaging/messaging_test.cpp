// Embedded messaging: permission (and the answer a test chooses), topic subscriptions kept in the
// store, requests carried out in order, the launching message, and a message published to a topic
// reaching the running applications subscribed to it as a foreground message; with the messages in
// another store (the server's), a device that comes back catches up on what it missed, once.
#include "firebase/messaging.h"
#include "support/wait_task.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace norvind::firebase;
using norvind::testing::errorCode;
using norvind::testing::wait;

class MessagingTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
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
        QVERIFY(!wait(messaging.getInitialMessage()).has_value());
    }

    void theLaunchingMessageIsHandedOutOnce()
    {
        QTemporaryDir dir;
        FirebaseMessaging messaging(FirebaseFirestore::openEmbedded(dir.path()));
        RemoteMessage launching;
        launching.data = { { QStringLiteral("type"), QStringLiteral("2") } };
        messaging.setInitialMessage(launching);
        QCOMPARE(wait(messaging.getInitialMessage()), std::optional<RemoteMessage>(launching));
        QVERIFY(!wait(messaging.getInitialMessage()).has_value());
    }

    void permissionAnswerIsReplaceable_data()
    {
        QTest::addColumn<int>("answer");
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
        queue.subscribe(QStringLiteral("bad topic")); // fails, the rest goes on
        queue.subscribe(QStringLiteral("b"));
        queue.unsubscribe(QStringLiteral("b"));
        queue.subscribe(QStringLiteral("a"));
        QVERIFY(!queue.isIdle());
        wait(queue.whenIdle());
        QVERIFY(queue.isIdle());
        QCOMPARE(wait(messaging.subscribedTopics()), QStringList { QStringLiteral("a") });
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
        QCOMPARE(errorCode<FirebaseException>(
                     [&] { wait(messaging.subscribeToTopic(QStringLiteral("bad topic/x"))); }),
            QStringLiteral("invalid-argument"));

        RemoteMessage message;
        message.data = { { QStringLiteral("type"), QStringLiteral("3") },
            { QStringLiteral("questionId"), QStringLiteral("q1") } };
        message.notification
            = RemoteNotification { QStringLiteral("Forum"), QStringLiteral("A new question") };
        wait(sendToTopic(store, QStringLiteral("dailyKicFr"), message));
        wait(sendToTopic(store, QStringLiteral("chechen"), message));
        QTRY_COMPARE(received.size(), 1);
        const RemoteMessage got = received.first().first().value<RemoteMessage>();
        QCOMPARE(got.from, QStringLiteral("/topics/chechen"));
        QCOMPARE(got.data, message.data);
        QCOMPARE(got.notification, message.notification);
        QTest::qWait(100);
        QCOMPARE(received.size(), 1); // the unsubscribed topic's message was not delivered
    }

    void returningDeviceCatchesUpOnce()
    {
        // The device's settings in one store, the messages in another (the server's).
        QTemporaryDir deviceDir;
        QTemporaryDir serverDir;
        const FirebaseFirestore device = FirebaseFirestore::openEmbedded(deviceDir.path());
        const FirebaseFirestore server = FirebaseFirestore::openEmbedded(serverDir.path());
        const auto send = [&](const QString &text) {
            RemoteMessage message;
            message.data = { { QStringLiteral("text"), text } };
            wait(sendToTopic(server, QStringLiteral("poems"), message));
        };
        const auto texts = [](const QSignalSpy &spy) {
            QStringList out;
            for (const QList<QVariant> &call : spy)
                out.append(call.first().value<RemoteMessage>().data.value(QStringLiteral("text")).toString());
            return out;
        };
        send(QStringLiteral("before this device"));
        {
            // The first run: what was sent before is not news; what is sent now is.
            FirebaseMessaging messaging(device, server);
            QSignalSpy received(&messaging, &FirebaseMessaging::messageReceived);
            wait(messaging.subscribeToTopic(QStringLiteral("poems")));
            QTest::qWait(200);
            send(QStringLiteral("live"));
            QTRY_COMPARE(texts(received), QStringList { QStringLiteral("live") });
            QTest::qWait(200); // the seen messages are recorded
        }
        send(QStringLiteral("missed 1"));
        send(QStringLiteral("missed 2"));
        {
            FirebaseMessaging messaging(device, server);
            QSignalSpy received(&messaging, &FirebaseMessaging::messageReceived);
            QTRY_COMPARE(
                texts(received), (QStringList { QStringLiteral("missed 1"), QStringLiteral("missed 2") }));
            QTest::qWait(200);
        }
        {
            // Nothing twice.
            FirebaseMessaging messaging(device, server);
            QSignalSpy received(&messaging, &FirebaseMessaging::messageReceived);
            QTest::qWait(300);
            QCOMPARE(received.size(), 0);
        }
    }
};

QTEST_GUILESS_MAIN(MessagingTest)
#include "messaging_test.moc"
