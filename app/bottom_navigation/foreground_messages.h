// The tab shell's listener of foreground messages: while the shell is open, each message of a
// subscribed topic that carries a notification body is shown as a desktop notification.
#pragma once

#include <firebase/messaging.h>

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace norvind::app {

class ForegroundMessages : public QObject {
    Q_OBJECT
    QML_ELEMENT
public:
    // Starts listening; without a messaging service it logs one line and listens to nothing.
    explicit ForegroundMessages(QObject *parent = nullptr);

private:
    void show(const firebase::RemoteMessage &message);
};

} // namespace norvind::app
