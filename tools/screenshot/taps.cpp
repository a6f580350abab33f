#include "taps.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <private/qquickwindow_p.h>
#include <qpa/qwindowsysteminterface.h>

namespace norvind::screenshot {

QQuickItem *findItem(QQuickItem *root, const QString &name)
{
    if (root->objectName() == name && root->isVisible())
        return root;
    for (QQuickItem *child : root->childItems())
        if (QQuickItem *found = findItem(child, name))
            return found;
    return nullptr;
}

QObject *findObject(QQuickItem *root, const QString &name)
{
    if (QObject *found = root->findChild<QObject *>(name))
        return found;
    if (root->parent() && root->parent() != root->parentItem())
        if (QObject *found = root->parent()->findChild<QObject *>(name))
            return found;
    for (QQuickItem *child : root->childItems())
        if (QObject *found = findObject(child, name))
            return found;
    return nullptr;
}

void layOut(QQuickWindow *window)
{
    // The tool's window is never shown, so no render loop polishes it: positioners, layouts and
    // views keep the geometry of the last grab (or none, before the first) until the final grab
    // lays them out. A shown window polishes before each frame, so a real click meets laid-out items.
    QQuickWindowPrivate::get(window)->polishItems();
}

bool tap(QQuickWindow *window, const QString &spec, bool hold, bool secondary)
{
    const QString name = spec.section(QLatin1Char('@'), 0, 0);
    const double f = spec.contains(QLatin1Char('@')) ? spec.section(QLatin1Char('@'), 1).toDouble() : 0.5;
    layOut(window);
    QQuickItem *item = findItem(window->contentItem(), name);
    if (!item)
        return false;
    const QPointF p = item->mapToScene(QPointF(item->width() / 2, item->height() * f));
    const QPointF g = window->mapToGlobal(p);
    const Qt::MouseButton button = secondary ? Qt::RightButton : Qt::LeftButton;
    QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::SynchronousDelivery>(
        window, p, g, button, button, QEvent::MouseButtonPress);
    if (!hold)
        QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::SynchronousDelivery>(
            window, p, g, Qt::NoButton, button, QEvent::MouseButtonRelease);
    return true;
}

} // namespace norvind::screenshot
