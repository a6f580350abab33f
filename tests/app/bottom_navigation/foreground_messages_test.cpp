// Foreground messages on a private session bus: a message of a subscribed topic shown as a desktop
// notification while the listener lives, a click on it reaching the messaging service's opened
// message with the message's data, and a message without a notification body left unshown.
#include "bottom_navigation/foreground_messages.h"
#include "repositories/notifications_repository.h"
#include "support/dbus_session.h"
#include "support/repository_test_setup.h"

#include <firebase/published_messages.h>

#include <QSignalSpy>
#include <QTest>

using namespace norvind;
using app::NotificationApi;
using firebase::RemoteMessage;
using testing::wait;

class ForegroundMessagesTest : public QObject {
    Q_OBJECT
    // A message goes through the store, the messaging service and the session bus: on a loaded
    // machine under the sanitizers that takes far longer than QTRY's default 5 s.
    static constexpr int kDeliveryMs = 30000;
    std::unique_ptr<testing::PrivateBus> bus;
    std::unique_ptr<testing::NotificationServer> server;

    RemoteMessage message(const QString &body)
    {
        RemoteMessage m;
        m.data = { { "type", "3" }, { "questionId", "q7" } };
        m.notification = firebase::RemoteNotification { "Forum", body };
        return m;
    }

private Q_SLOTS:
    void initTestCase()
    {
        bus = std::make_unique<testing::PrivateBus>();
        QVERIFY2(bus->isRunning(), "dbus-daemon did not start (tools/setup.sh installs it)");
        // The application's session bus is the private one.
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus->address().toUtf8());
        server = std::make_unique<testing::NotificationServer>(bus->connect("server"));
        QVERIFY(server->start());
        testing::embeddedStore();
        wait(NotificationApi::messaging().subscribeToTopic("chechen"));
        // The messaging service takes the subscription in when it sees its settings change, which
        // may come after a message sent at once (that message passes by): messages of the topic go,
        // each given its time, until one arrives. No listener shows them yet.
        QSignalSpy received(&NotificationApi::messaging(), &firebase::FirebaseMessaging::messageReceived);
        QVERIFY(QTest::qWaitFor(
            [&] {
                if (!received.isEmpty())
                    return true;
                wait(firebase::sendToTopic(testing::embeddedStore(), "chechen", message("Ready?")));
                return received.wait(5000) || !received.isEmpty();
            },
            kDeliveryMs));
    }
    void cleanupTestCase()
    {
        server.reset();
        testing::releaseStore();
    }

    void shownWhileListeningAndClicked()
    {
        auto listener = std::make_unique<app::ForegroundMessages>();
        // Made after the listener: when it sees a message, the listener has handled it.
        QSignalSpy received(&NotificationApi::messaging(), &firebase::FirebaseMessaging::messageReceived);
        QSignalSpy opened(&NotificationApi::messaging(), &firebase::FirebaseMessaging::messageOpenedApp);
        wait(firebase::sendToTopic(testing::embeddedStore(), "chechen", message("A new question")));
        QTRY_COMPARE_WITH_TIMEOUT(server->shown.size(), 1, kDeliveryMs);
        QCOMPARE(server->shown[0].summary, QString("Forum"));
        QCOMPARE(server->shown[0].body, QString("A new question"));

        server->click(server->shown[0].id);
        QTRY_COMPARE_WITH_TIMEOUT(opened.size(), 1, kDeliveryMs);
        QCOMPARE(opened.first().first().value<RemoteMessage>().data, message("").data);

        // A message of a topic the device does not follow is not delivered at all.
        wait(firebase::sendToTopic(testing::embeddedStore(), "dailyKic", message("Proverb")));
        // Without a body: a debug line, nothing shown.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("without a notification body"));
        RemoteMessage bare = message("");
        bare.notification.reset();
        wait(firebase::sendToTopic(testing::embeddedStore(), "chechen", bare));
        QTRY_COMPARE_WITH_TIMEOUT(received.size(), 2, kDeliveryMs);
        QVERIFY(!received.at(1).first().value<RemoteMessage>().notification);
        // The notifications reach the server in order: once the next one is shown, the bare one
        // would have been.
        wait(firebase::sendToTopic(testing::embeddedStore(), "chechen", message("Another question")));
        QTRY_COMPARE_WITH_TIMEOUT(server->shown.size(), 2, kDeliveryMs);
        QCOMPARE(server->shown[1].body, QString("Another question"));

        // Once the shell has closed, nothing more is shown: the message arrives, no listener shows it.
        listener.reset();
        wait(firebase::sendToTopic(testing::embeddedStore(), "chechen", message("Later")));
        QTRY_COMPARE_WITH_TIMEOUT(received.size(), 4, kDeliveryMs);
        QCOMPARE(received.at(3).first().value<RemoteMessage>().notification->body, QString("Later"));
        QCOMPARE(server->shown.size(), 2);
    }

    void showNotificationNeedsABody()
    {
        RemoteMessage empty = message("");
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, wait(NotificationApi::showNotification(empty)));
        empty.notification.reset();
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, wait(NotificationApi::showNotification(empty)));
        QCOMPARE(server->shown.size(), 2);
    }
};

QTEST_MAIN(ForegroundMessagesTest)
#include "foreground_messages_test.moc"
