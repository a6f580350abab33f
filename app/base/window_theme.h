// The theme's Material colours given to the window itself. Dialogs, sheets and menus open in the
// window's overlay, outside the root view, and take the style's colours from the
// window: without this they would show the style's defaults (a light text colour scheme and a pink
// accent) whatever the theme.
#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;

namespace norvind::app {

// Qt Quick's file dialog, where the platform has no dialog of its own, shows the project's chooser
// (Norvind.Ui's FileChooser: an opaque panel in the theme's colours, as large as the window allows)
// instead of the toolkit's, whose panel the software renderer leaves out and whose basic variant is
// painted from the light palette whatever the theme.
void themeFileChooser(QQmlEngine *qml);

class WindowTheme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The root view: its window is the one themed, and its imports name the style.
    Q_PROPERTY(QQuickItem *item READ item WRITE setItem NOTIFY changed)
    Q_PROPERTY(bool dark MEMBER dark_ WRITE setDark NOTIFY changed)
    Q_PROPERTY(QColor primary MEMBER primary_ WRITE setPrimary NOTIFY changed)
    Q_PROPERTY(QColor accent MEMBER accent_ WRITE setAccent NOTIFY changed)
    Q_PROPERTY(QColor background MEMBER background_ WRITE setBackground NOTIFY changed)
    Q_PROPERTY(QColor foreground MEMBER foreground_ WRITE setForeground NOTIFY changed)
public:
    using QObject::QObject;

    QQuickItem *item() const { return item_; }
    void setItem(QQuickItem *item);
    void setDark(bool dark);
    void setPrimary(const QColor &c);
    void setAccent(const QColor &c);
    void setBackground(const QColor &c);
    void setForeground(const QColor &c);

Q_SIGNALS:
    void changed();

private:
    void apply();

    QPointer<QQuickItem> item_;
    QMetaObject::Connection windowConnection_;
    bool dark_ = true;
    QColor primary_, accent_, background_, foreground_;
};

} // namespace norvind::app
