// The forum's bell on the embedded messaging: the stored choice, the topic "chechen" with the
// permission granted, and the bell put back after a refusal.
#include "core/locator.h"
#include "forum/widgets/subscribe_controller.h"
#include "repositories/notifications_repository.h"
#include "support/interface_texts.h"
#include "support/repository_test_setup.h"

#include <plugins/preferences.h>

#include <QTest>

using namespace norvind;
using app::NotificationApi;
using app::SubscribeController;
using firebase::AuthorizationStatus;
using testing::wait;

class SubscribeControllerTest : public QObject {
    Q_OBJECT
    std::unique_ptr<toolkit::Localization> loc_ = testing::englishInterfaceTexts();
    QTemporaryDir dir_;
    std::unique_ptr<plugins::PreferenceStore> prefs_;

    bool topicSubscribed()
    {
        wait(NotificationApi::topics().whenIdle());
        return wait(NotificationApi::messaging().subscribedTopics()).contains(QStringLiteral("chechen"));
    }

private Q_SLOTS:
    void initTestCase()
    {
        testing::embeddedStore();
        prefs_ = std::make_unique<plugins::PreferenceStore>(dir_.filePath("prefs.json"));
        app::locator.reset();
        app::locator.registerSingleton<plugins::PreferenceStore>(prefs_.get());
    }
    void cleanupTestCase()
    {
        wait(NotificationApi::topics().whenIdle());
        app::locator.reset();
        testing::releaseStore();
    }

    void refusedThenGranted()
    {
        testing::SnackBars snacks;
        SubscribeController bell;
        QVERIFY(!bell.subscribed()); // a new device
        NotificationApi::messaging().setPermissionAnswer(AuthorizationStatus::Denied);
        auto pressing = bell.pressTask();
        QVERIFY(bell.subscribed()); // at once
        QVERIFY(bell.updating());
        wait(bell.pressTask()); // a press while the change runs is ignored
        wait(std::move(pressing));
        QVERIFY(!bell.subscribed()); // back to the stored choice
        QVERIFY(!prefs_->containsKey(QStringLiteral("forumSubscribed")));
        QVERIFY(!topicSubscribed());
        QCOMPARE(snacks.shown,
            (QList<QPair<QString, QString>> {
                { "error", toolkit::tr("notificationsAccesDeniedGoToSettingAndChange") } }));

        NotificationApi::messaging().setPermissionAnswer(AuthorizationStatus::Authorized);
        wait(bell.pressTask());
        QVERIFY(bell.subscribed());
        QCOMPARE(prefs_->getBool(QStringLiteral("forumSubscribed")), std::optional<bool>(true));
        QVERIFY(topicSubscribed());
        // The next bell reads the stored choice; a press turns it off.
        SubscribeController next;
        QVERIFY(next.subscribed());
        wait(next.pressTask());
        QVERIFY(!next.subscribed());
        QCOMPARE(prefs_->getBool(QStringLiteral("forumSubscribed")), std::optional<bool>(false));
        QVERIFY(!topicSubscribed());
        QCOMPARE(snacks.shown.size(), 1);
    }
};

QTEST_GUILESS_MAIN(SubscribeControllerTest)
#include "subscribe_controller_test.moc"
