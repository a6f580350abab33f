// Notification permission, the display of a message as a desktop notification, and the app-wide
// queue of topic requests over the messaging service.
#pragma once

#include <firebase/messaging.h>
#include <firebase/topic_request_queue.h>
#include <plugins/local_notifications.h>

#include <qcoro/qcorotask.h>

namespace norvind::app {

class NotificationApi {
public:
    // Asks the messaging service for permission; true only when it answers "authorised" (a
    // provisional or refused answer gives false). A failure of the service reaches the caller.
    static QCoro::Task<bool> requestNotificationsPermission();
    // True only when the service's current settings say "authorised"; failures reach the caller.
    static QCoro::Task<bool> areNotificationsEnabled();

    // Shows the message's notification on the desktop; a click on it is the messaging service's
    // opened message. Throws std::invalid_argument for a message without a notification body.
    static QCoro::Task<> showNotification(firebase::RemoteMessage message);

    // The default app's messaging service; throws firebase::FirebaseException "unavailable" while
    // there is none.
    static firebase::FirebaseMessaging &messaging();
    // Every topic request of the application goes through this one queue (the settings switches,
    // the forum bell), so a later choice never overtakes an earlier one.
    static firebase::TopicRequestQueue &topics();
    // Follows the topic of the signed-in user's own devices (what concerns that user alone, as the
    // acceptance of a cleaning pair they proposed), leaving the previous user's; an empty address
    // (signed out) follows none. Without a messaging service nothing is followed.
    static void followUser(const QString &email);

private:
    // The desktop notification display, made at its first use.
    static plugins::LocalNotifications &_notification();
};

} // namespace norvind::app
