#include "bottom_navigation/foreground_messages.h"

#include "repositories/notifications_repository.h"

#include <QLoggingCategory>
#include <qcoro/qcorotask.h>

namespace norvind::app {

namespace {

Q_LOGGING_CATEGORY(lcForeground, "norvind.app.bottom_navigation.foreground")

QCoro::Task<> showSafely(firebase::RemoteMessage message)
{
    try {
        QCoro::Task<> showing = NotificationApi::showNotification(std::move(message));
        co_await showing;
    } catch (const std::exception &e) {
        qCWarning(lcForeground).noquote() << "A foreground message could not be shown:" << e.what();
    }
}

} // namespace

ForegroundMessages::ForegroundMessages(QObject *parent)
    : QObject(parent)
{
    try {
        // The connection ends with this object, when the shell closes.
        connect(&NotificationApi::messaging(), &firebase::FirebaseMessaging::messageReceived, this,
            &ForegroundMessages::show);
    } catch (const std::exception &e) {
        qCInfo(lcForeground).noquote() << "No foreground messages without a messaging service:" << e.what();
    }
}

void ForegroundMessages::show(const firebase::RemoteMessage &message)
{
    if (!message.notification || message.notification->body.isEmpty()) {
        qCDebug(lcForeground) << "A foreground message without a notification body is not shown.";
        return;
    }
    showSafely(message);
}

} // namespace norvind::app
