// A private session bus for tests (a dbus-daemon of the test's own on a socket in a temporary
// folder) and a small notification server on it that records what it is asked to show and can
// send the clicks and closes of the freedesktop notification service.
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QVariantMap>

#include <memory>

namespace norvind::testing {

class PrivateBus {
public:
    // Starts the daemon; isRunning() tells whether it did (no dbus-daemon installed: it did not).
    PrivateBus()
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty() || !dir_.isValid())
            return;
        QFile config(dir_.filePath(QStringLiteral("bus.conf")));
        if (!config.open(QIODevice::WriteOnly))
            return;
        config.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                     " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                     "<busconfig><type>session</type><listen>unix:dir="
            + dir_.path().toUtf8()
            + "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\"/>"
              "<allow receive_sender=\"*\"/><allow own=\"*\"/></policy></busconfig>\n");
        config.close();
        daemon_.start(daemon,
            { QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
                QStringLiteral("--print-address=1") });
        if (!daemon_.waitForStarted(5000))
            return;
        while (address_.isEmpty() && daemon_.waitForReadyRead(5000))
            address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    }
    ~PrivateBus()
    {
        daemon_.kill();
        daemon_.waitForFinished(5000);
    }
    bool isRunning() const { return !address_.isEmpty(); }
    QString address() const { return address_; }
    // A new connection to the bus under a name of the test's choice.
    QDBusConnection connect(const QString &name) const
    {
        return QDBusConnection::connectToBus(address_, name);
    }

private:
    QTemporaryDir dir_;
    QProcess daemon_;
    QString address_;
};

// The service side of org.freedesktop.Notifications, registered on a connection of its own.
class NotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Shown {
        uint id;
        QString appName;
        QString summary;
        QString body;
        QStringList actions;
    };
    QList<Shown> shown;

    explicit NotificationServer(QDBusConnection bus)
        : bus_(std::move(bus))
    { }
    // Leaves the bus, so the service name is free again.
    ~NotificationServer() override { QDBusConnection::disconnectFromBus(bus_.name()); }
    bool start()
    {
        return bus_.registerObject(
                   QStringLiteral("/org/freedesktop/Notifications"), this, QDBusConnection::ExportAllSlots)
            && bus_.registerService(QStringLiteral("org.freedesktop.Notifications"));
    }
    // A click on the notification's default action, then its close, as services send them.
    void click(uint id)
    {
        send(QStringLiteral("ActionInvoked"), { id, QStringLiteral("default") });
        send(QStringLiteral("NotificationClosed"), { id, uint(2) });
    }

public Q_SLOTS:
    uint Notify(const QString &appName, uint, const QString &, const QString &summary, const QString &body,
        const QStringList &actions, const QVariantMap &, int)
    {
        const uint id = uint(shown.size()) + 1;
        shown.append({ id, appName, summary, body, actions });
        return id;
    }

private:
    void send(const QString &name, const QVariantList &args)
    {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
            QStringLiteral("org.freedesktop.Notifications"), name);
        signal.setArguments(args);
        bus_.send(signal);
    }
    QDBusConnection bus_;
};

} // namespace norvind::testing
