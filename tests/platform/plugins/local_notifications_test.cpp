// Desktop notifications on a private session bus: what the notification service is asked to show,
// a click handing back the notification's value, and a bus without a notification service.
#include "plugins/local_notifications.h"
#include "support/dbus_session.h"
#include "support/wait_task.h"

#include <QSignalSpy>
#include <QTest>

using namespace norvind;
using testing::wait;

class LocalNotificationsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<testing::PrivateBus> bus;

private Q_SLOTS:
    void initTestCase()
    {
        bus = std::make_unique<testing::PrivateBus>();
        QVERIFY2(bus->isRunning(), "dbus-daemon did not start (tools/setup.sh installs it)");
    }

    void clickHandsBackTheValue()
    {
        testing::NotificationServer server(bus->connect("server"));
        QVERIFY(server.start());
        plugins::LocalNotifications notifications(bus->connect("client"));
        QSignalSpy activated(&notifications, &plugins::LocalNotifications::activated);

        const auto first
            = wait(notifications.show("Proverb of the day", "<b>Dosh</b> & more", QVariant("one")));
        const auto second = wait(notifications.show("New poem", "Read it", QVariant("two")));
        QVERIFY(first && second && *first != *second);
        QCOMPARE(server.shown.size(), 2);
        QCOMPARE(server.shown[0].appName, QString("Norvind"));
        QCOMPARE(server.shown[0].summary, QString("Proverb of the day"));
        // Shown as plain text.
        QCOMPARE(server.shown[0].body, QString("&lt;b&gt;Dosh&lt;/b&gt; &amp; more"));
        QCOMPARE(server.shown[0].actions.value(0), QString("default"));

        server.click(*second);
        QTRY_COMPARE(activated.size(), 1);
        QCOMPARE(activated.first().first().value<QVariant>(), QVariant("two"));
        // A closed notification's click is not known any more: the next click, sent after it, is the
        // next one told.
        server.click(*second);
        server.click(*first);
        QTRY_COMPARE(activated.size(), 2);
        QCOMPARE(activated.at(1).first().value<QVariant>(), QVariant("one"));
    }

    void withoutServiceNothingIsShown()
    {
        plugins::LocalNotifications notifications(bus->connect("lonely"));
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression("No notification service answered"));
        QVERIFY(!wait(notifications.show("Title", "Body", QVariant())).has_value());
    }
};

QTEST_GUILESS_MAIN(LocalNotificationsTest)
#include "local_notifications_test.moc"
