// The sheets, dialogs and pop-ups open over the pages, in the order they opened. Escape closes the
// topmost one first; only with none open does it go back a page.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace norvind::app {

class OverlayStack : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int depth READ depth NOTIFY depthChanged)
public:
    using QObject::QObject;

    // Follows a pop-up (anything with the signals opened() and closed() and the method close(), or
    // a dialog with the property visible, its signal visibleChanged() and close()): it joins the top
    // of the stack when it opens and leaves it when it closes or goes away.
    Q_INVOKABLE void track(QObject *popup);
    // Closes the topmost open pop-up; false when none is open.
    Q_INVOKABLE bool closeTopmost();
    int depth() const { return int(open_.size()); }

Q_SIGNALS:
    void depthChanged();

private Q_SLOTS:
    // From the followed pop-ups' signals: the sender opened or closed.
    void senderOpened();
    void senderClosed();
    void senderVisibilityChanged();

private:
    void opened(QObject *popup);
    void remove(QObject *popup);

    QList<QPointer<QObject>> open_;
};

} // namespace norvind::app
