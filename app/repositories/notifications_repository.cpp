/*
 * Wraps the messaging service, one topic queue and one desktop notification display, each held in
 * a function-local static that every call shares. followUser keeps the topic it last followed in
 * its own static and moves the subscription through that queue. showNotification hands the message
 * to the display, and the display's activation signal passes the message back to the messaging
 * service as opened by the user. Both permission checks reduce the service's settings to whether
 * the status is exactly Authorized.
 */
#include "repositories/notifications_repository.h"

#include <QLoggingCategory>

#include <memory>
#include <stdexcept>

namespace norvind::app {

namespace {
Q_LOGGING_CATEGORY(lcNotifications, "norvind.app.repositories.notifications")
} // namespace

firebase::FirebaseMessaging &NotificationApi::messaging()
{
    return firebase::FirebaseMessaging::instance();
}

firebase::TopicRequestQueue &NotificationApi::topics()
{
    // Built at the first call and kept from then on; if messaging() throws, the pointer stays null
    // and the next call tries again.
    static std::unique_ptr<firebase::TopicRequestQueue> queue;
    if (!queue)
        queue = std::make_unique<firebase::TopicRequestQueue>(messaging());
    return *queue;
}

void NotificationApi::followUser(const QString &email)
{
    // The topic last subscribed to. It changes only after both queue calls return, so a throw
    // leaves the old value in place. Example: with A followed, switching to B's address
    // unsubscribes A, subscribes B's topic and stores it; a second call with B then returns at the
    // equality test.
    static QString followed;
    const QString wanted = email.isEmpty() ? QString() : firebase::userTopic(email);
    if (wanted == followed)
        return;
    try {
        firebase::TopicRequestQueue &queue = topics();
        if (!followed.isEmpty())
            queue.unsubscribe(followed);
        if (!wanted.isEmpty())
            queue.subscribe(wanted);
        followed = wanted;
    } catch (const std::exception &e) {
        // The exception is logged at info level and does not reach the caller.
        qCInfo(lcNotifications).noquote() << "The user's own topic is not followed:" << e.what();
    }
}

plugins::LocalNotifications &NotificationApi::_notification()
{
    static std::unique_ptr<plugins::LocalNotifications> display;
    if (!display) {
        display = std::make_unique<plugins::LocalNotifications>();
        // Connected once, when the display is made. The payload is the value that showNotification
        // attached; any other payload is ignored.
        QObject::connect(display.get(), &plugins::LocalNotifications::activated, [](const QVariant &value) {
            if (value.canConvert<firebase::RemoteMessage>())
                messaging().openedByUser(value.value<firebase::RemoteMessage>());
        });
    }
    return *display;
}

QCoro::Task<> NotificationApi::showNotification(firebase::RemoteMessage message)
{
    if (!message.notification || message.notification->body.isEmpty())
        throw std::invalid_argument("the message has no notification body");
    // Title and body are copied out before the first suspension, and the whole message travels as
    // the notification's payload so a click can hand it back. The optional id the show call yields
    // is awaited but not used.
    const firebase::RemoteNotification shown = *message.notification;
    QCoro::Task<std::optional<uint>> showing
        = _notification().show(shown.title, shown.body, QVariant::fromValue(message));
    co_await showing;
}

QCoro::Task<bool> NotificationApi::requestNotificationsPermission()
{
    QCoro::Task<firebase::NotificationSettings> asking = messaging().requestPermission();
    const firebase::NotificationSettings settings = co_await asking;
    // Any status other than Authorized gives false.
    co_return settings.authorizationStatus == firebase::AuthorizationStatus::Authorized;
}

QCoro::Task<bool> NotificationApi::areNotificationsEnabled()
{
    QCoro::Task<firebase::NotificationSettings> reading = messaging().getNotificationSettings();
    const firebase::NotificationSettings settings = co_await reading;
    co_return settings.authorizationStatus == firebase::AuthorizationStatus::Authorized;
}

} // namespace norvind::app
