// Embedded messaging: permission, topic subscriptions kept in the store, and a message published
// to a topic reaching the running applications subscribed to it as a foreground message.
#include "../wait_task.h"
#include "firebase/messaging.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace norvind::firebase;
using norvind::firebase::testing::await;
using norvind::firebase::testing::errorCode;

class MessagingTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void permissionIsAskedOnceAndKept()
    {
        QTemporaryDir dir;
        const FirebaseFirestore store = FirebaseFirestore::openEmbedded(dir.path());
        FirebaseMessaging messaging(store);
        QCOMPARE(await(messaging.getNotificationSettings()).authorizationStatus,
            AuthorizationStatus::NotDetermined);
        QCOMPARE(await(messaging.requestPermission()).authorizationStatus, AuthorizationStatus::Authorized);
        FirebaseMessaging again(store);
        QCOMPARE(await(again.getNotificationSettings()).authorizationStatus, AuthorizationStatus::Authorized);
        QVERIFY(!await(messaging.getInitialMessage()).has_value());
    }

    void topicMessagesReachSubscribers()
    {
        QTemporaryDir dir;
        const FirebaseFirestore store = FirebaseFirestore::openEmbedded(dir.path());
        FirebaseMessaging messaging(store);
        QSignalSpy received(&messaging, &FirebaseMessaging::messageReceived);
        await(messaging.subscribeToTopic(QStringLiteral("chechen")));
        await(messaging.subscribeToTopic(QStringLiteral("dailyKicFr")));
        await(messaging.unsubscribeFromTopic(QStringLiteral("dailyKicFr")));
        QCOMPARE(await(messaging.subscribedTopics()), QStringList { QStringLiteral("chechen") });
        QCOMPARE(errorCode([&] { await(messaging.subscribeToTopic(QStringLiteral("bad topic/x"))); }),
            QStringLiteral("invalid-argument"));

        RemoteMessage message;
        message.data = { { QStringLiteral("type"), QStringLiteral("3") },
            { QStringLiteral("questionId"), QStringLiteral("q1") } };
        message.notification
            = RemoteNotification { QStringLiteral("Forum"), QStringLiteral("A new question") };
        await(sendToTopic(store, QStringLiteral("dailyKicFr"), message));
        await(sendToTopic(store, QStringLiteral("chechen"), message));
        QTRY_COMPARE(received.size(), 1);
        const RemoteMessage got = received.first().first().value<RemoteMessage>();
        QCOMPARE(got.from, QStringLiteral("/topics/chechen"));
        QCOMPARE(got.data, message.data);
        QCOMPARE(got.notification, message.notification);
        QTest::qWait(100);
        QCOMPARE(received.size(), 1); // the unsubscribed topic's message was not delivered
    }
};

QTEST_GUILESS_MAIN(MessagingTest)
#include "messaging_test.moc"
