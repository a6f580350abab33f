/*
 * Shows desktop notifications by calling Notify on the freedesktop notification service. Each id
 * the service returns is remembered with the caller's value. The service's ActionInvoked signal
 * for the default action becomes activated(value), and NotificationClosed forgets the id. Without
 * a connected bus, or with no service answering, show logs one line and returns none.
 */
#include "plugins/local_notifications.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QLoggingCategory>
#include <qcoro/qcorodbuspendingcall.h>

namespace norvind::plugins {

namespace {

Q_LOGGING_CATEGORY(lcNotifications, "norvind.platform.plugins.notifications")

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kDefaultAction = QStringLiteral("default");

} // namespace

LocalNotifications::LocalNotifications(QDBusConnection bus, QObject *parent)
    : QObject(parent)
    , bus_(std::move(bus))
{
    // Without a connection no signals are subscribed, and show returns none for every call.
    if (!bus_.isConnected())
        return;
    // An empty service name takes these signals from any sender on that path and interface.
    bus_.connect(QString(), kPath, kInterface, QStringLiteral("ActionInvoked"), this,
        SLOT(onActionInvoked(uint, QString)));
    bus_.connect(QString(), kPath, kInterface, QStringLiteral("NotificationClosed"), this,
        SLOT(onNotificationClosed(uint, uint)));
}

QCoro::Task<std::optional<uint>> LocalNotifications::show(QString title, QString body, QVariant value)
{
    if (!bus_.isConnected()) {
        qCInfo(lcNotifications) << "No session bus: the notification is not shown.";
        co_return std::nullopt;
    }
    // Notify's arguments in order: application name, replaces-id 0 for a new notification, no
    // icon, summary, escaped body, action key/label pairs, no hints, and a -1 timeout left to the
    // server.
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    // A plain-text body: the service must not read markup from message texts.
    call << QStringLiteral("Norvind") << uint(0) << QString() << title << body.toHtmlEscaped()
         << QStringList { kDefaultAction, QStringLiteral("Open") } << QVariantMap() << int(-1);
    const QDBusMessage reply = co_await bus_.asyncCall(call);
    // An error reply, or a reply with no arguments, is treated as no service being present.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        qCInfo(lcNotifications).noquote()
            << "No notification service answered; the notification is not shown:" << reply.errorName();
        co_return std::nullopt;
    }
    const uint id = reply.arguments().constFirst().toUInt();
    // The value is kept until the service reports the notification closed; a repeated id has its
    // value replaced.
    shown_.insert(id, value);
    co_return id;
}

void LocalNotifications::onActionInvoked(uint id, const QString &action)
{
    const auto it = shown_.constFind(id);
    // Clicks on ids this object did not show, or on actions other than "default", emit nothing.
    if (it == shown_.cend() || action != kDefaultAction)
        return;
    Q_EMIT activated(it.value());
}

void LocalNotifications::onNotificationClosed(uint id, uint)
{
    // Services send the click before the close, so the value is no longer needed.
    shown_.remove(id);
}

} // namespace norvind::plugins
