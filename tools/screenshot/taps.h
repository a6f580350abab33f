// Synthetic input for the screenshot tool: items found by object name in a window that is never
// shown, and taps and presses sent to them through the window system, as real clicks arrive.
#pragma once

#include <QString>

class QObject;
class QQuickItem;
class QQuickWindow;

namespace norvind::screenshot {

// The first visible item so named in the visual tree under root, in tree order.
QQuickItem *findItem(QQuickItem *root, const QString &name);

// The first object so named among the children of the visual tree's items and of their owners (a
// pop-up's item is owned by the pop-up, which holds what the pop-up made).
QObject *findObject(QQuickItem *root, const QString &name);

// Lays the window's items out as its next frame would.
void layOut(QQuickWindow *window);

// "name" or "name@f": a press at the item's horizontal centre, f of its height down (default 0.5),
// released unless `hold`; with the secondary button when `secondary`. False when no item is so named.
bool tap(QQuickWindow *window, const QString &spec, bool hold, bool secondary = false);

} // namespace norvind::screenshot
