#include "ui/overlay_stack.h"

#include <QLoggingCategory>
#include <QMetaMethod>

Q_LOGGING_CATEGORY(lcOverlayStack, "norvind.app.ui.overlays")

namespace norvind::app {

void OverlayStack::track(QObject *popup)
{
    if (!popup)
        return;
    const QMetaObject *meta = popup->metaObject();
    const int opened = meta->indexOfSignal("opened()");
    const int closed = meta->indexOfSignal("closed()");
    if (opened < 0 || closed < 0 || meta->indexOfMethod("close()") < 0) {
        qCWarning(lcOverlayStack) << meta->className() << "has no opened(), closed() or close()";
        return;
    }
    const QMetaObject *own = metaObject();
    connect(popup, meta->method(opened), this, own->method(own->indexOfSlot("senderOpened()")));
    connect(popup, meta->method(closed), this, own->method(own->indexOfSlot("senderClosed()")));
    connect(popup, &QObject::destroyed, this, [this, popup] { remove(popup); });
}

bool OverlayStack::closeTopmost()
{
    while (!open_.isEmpty()) {
        QPointer<QObject> top = open_.last();
        if (!top) {
            open_.removeLast();
            continue;
        }
        // The pop-up leaves the stack through its closed() signal; one that closes with an exit
        // transition leaves it at once, so a second Escape reaches the next one down.
        remove(top);
        QMetaObject::invokeMethod(top, "close");
        return true;
    }
    return false;
}

void OverlayStack::senderOpened()
{
    QObject *popup = sender();
    remove(popup);
    open_.append(popup);
    Q_EMIT depthChanged();
}

void OverlayStack::senderClosed()
{
    remove(sender());
}

void OverlayStack::remove(QObject *popup)
{
    const qsizetype before = open_.size();
    open_.removeIf([popup](const QPointer<QObject> &p) { return !p || p == popup; });
    if (open_.size() != before)
        Q_EMIT depthChanged();
}

} // namespace norvind::app
