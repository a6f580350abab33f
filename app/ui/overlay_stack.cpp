/*
 * Keeps a stack of open pop-ups as guarded pointers, fed by signals looked up by name at run time.
 * track connects either opened() and closed(), or visibleChanged(), to private slots that push the
 * sender to the top or drop it. closeTopmost removes the top entry and calls its close().
 * Destroyed pop-ups are dropped too, and depthChanged fires whenever the stack size changes.
 */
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
    const QMetaObject *own = metaObject();
    // Signals are looked up by signature, so any object with them qualifies, whatever its class.
    const int opened = meta->indexOfSignal("opened()");
    const int closed = meta->indexOfSignal("closed()");
    const int visibility = meta->indexOfSignal("visibleChanged()");
    // Without close(), closeTopmost could not act on the object, so it is not tracked at all.
    if (meta->indexOfMethod("close()") < 0) {
        qCWarning(lcOverlayStack) << meta->className() << "has no close()";
        return;
    }
    if (opened >= 0 && closed >= 0) {
        connect(popup, meta->method(opened), this, own->method(own->indexOfSlot("senderOpened()")));
        connect(popup, meta->method(closed), this, own->method(own->indexOfSlot("senderClosed()")));
    } else if (visibility >= 0 && meta->indexOfProperty("visible") >= 0) {
        // The file, folder and colour dialogs tell only of their visibility.
        connect(popup, meta->method(visibility), this,
            own->method(own->indexOfSlot("senderVisibilityChanged()")));
    } else {
        qCWarning(lcOverlayStack) << meta->className()
                                  << "has neither opened() and closed() nor visibleChanged()";
        return;
    }
    // A pop-up destroyed while still open leaves the stack through this connection.
    connect(popup, &QObject::destroyed, this, [this, popup] { remove(popup); });
}

bool OverlayStack::closeTopmost()
{
    // Entries whose object is gone are popped and skipped until a live one is found.
    while (!open_.isEmpty()) {
        QPointer<QObject> top = open_.last();
        if (!top) {
            open_.removeLast();
            continue;
        }
        // The pop-up leaves the stack through its closed() signal; one that closes with an exit
        // transition leaves it at once, so a second Escape reaches the next one down.
        remove(top);
        // close() is called by name, because its existence was only checked through the
        // meta-object.
        QMetaObject::invokeMethod(top, "close");
        return true;
    }
    return false;
}

void OverlayStack::senderOpened()
{
    opened(sender());
}

void OverlayStack::senderClosed()
{
    remove(sender());
}

void OverlayStack::senderVisibilityChanged()
{
    QObject *dialog = sender();
    if (dialog->property("visible").toBool())
        opened(dialog);
    else
        remove(dialog);
}

void OverlayStack::opened(QObject *popup)
{
    // Removing the pop-up first moves one that opens again without closing to the top, instead of
    // listing it twice.
    remove(popup);
    open_.append(popup);
    Q_EMIT depthChanged();
}

void OverlayStack::remove(QObject *popup)
{
    const qsizetype before = open_.size();
    // This also sweeps out null guards left by destroyed pop-ups; depthChanged fires only if the
    // size actually changed.
    open_.removeIf([popup](const QPointer<QObject> &p) { return !p || p == popup; });
    if (open_.size() != before)
        Q_EMIT depthChanged();
}

} // namespace norvind::app
