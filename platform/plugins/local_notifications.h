// Desktop notifications through the freedesktop notification service (org.freedesktop.Notifications
// on the session bus): a title, a body and a default action; a click on one hands back the value
// it was shown with.
#pragma once

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QString>
#include <QVariant>
#include <qcoro/qcorotask.h>

#include <optional>

namespace norvind::plugins {

class LocalNotifications : public QObject {
    Q_OBJECT
public:
    explicit LocalNotifications(
        QDBusConnection bus = QDBusConnection::sessionBus(), QObject *parent = nullptr);

    // Shows a notification and answers its id; with no notification service on the bus nothing is
    // shown, one line is logged and the answer is none.
    QCoro::Task<std::optional<uint>> show(QString title, QString body, QVariant value);

Q_SIGNALS:
    // The user clicked the notification shown with this value.
    void activated(const QVariant &value);

private Q_SLOTS:
    void onActionInvoked(uint id, const QString &action);
    void onNotificationClosed(uint id, uint reason);

private:
    QDBusConnection bus_;
    QHash<uint, QVariant> shown_;
};

} // namespace norvind::plugins
