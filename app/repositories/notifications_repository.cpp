#include "repositories/notifications_repository.h"

#include <memory>

namespace norvind::app {

firebase::FirebaseMessaging &NotificationApi::messaging()
{
    return firebase::FirebaseMessaging::instance();
}

firebase::TopicRequestQueue &NotificationApi::topics()
{
    static std::unique_ptr<firebase::TopicRequestQueue> queue;
    if (!queue)
        queue = std::make_unique<firebase::TopicRequestQueue>(messaging());
    return *queue;
}

QCoro::Task<bool> NotificationApi::requestNotificationsPermission()
{
    QCoro::Task<firebase::NotificationSettings> asking = messaging().requestPermission();
    const firebase::NotificationSettings settings = co_await asking;
    co_return settings.authorizationStatus == firebase::AuthorizationStatus::Authorized;
}

QCoro::Task<bool> NotificationApi::areNotificationsEnabled()
{
    QCoro::Task<firebase::NotificationSettings> reading = messaging().getNotificationSettings();
    const firebase::NotificationSettings settings = co_await reading;
    co_return settings.authorizationStatus == firebase::AuthorizationStatus::Authorized;
}

} // namespace norvind::app
