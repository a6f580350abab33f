#include "base/window_theme.h"

#include <QQmlAbstractUrlInterceptor>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickWindow>

namespace norvind::app {

namespace {

// Hands the file dialog's request for the toolkit's chooser the project's own.
class FileChooserSelection : public QQmlAbstractUrlInterceptor {
public:
    QUrl intercept(const QUrl &url, DataType type) override
    {
        static const QUrl toolkits(
            QStringLiteral("qrc:/qt-project.org/imports/QtQuick/Dialogs/quickimpl/qml/FileDialog.qml"));
        static const QUrl own(QStringLiteral("qrc:/qt-project.org/imports/Norvind/Ui/FileChooser.qml"));
        return type == QmlFile && url == toolkits ? own : url;
    }
};

} // namespace

void themeFileChooser(QQmlEngine *qml)
{
    // One for every engine, kept to the end: it holds nothing, and an engine never deletes one.
    static FileChooserSelection selection;
    if (!qml->urlInterceptors().contains(&selection))
        qml->addUrlInterceptor(&selection);
}

void WindowTheme::setItem(QQuickItem *item)
{
    if (item == item_)
        return;
    if (windowConnection_)
        disconnect(windowConnection_);
    item_ = item;
    if (item_)
        windowConnection_ = connect(item_, &QQuickItem::windowChanged, this, &WindowTheme::apply);
    Q_EMIT changed();
    apply();
}

void WindowTheme::setDark(bool dark)
{
    dark_ = dark;
    Q_EMIT changed();
    apply();
}

void WindowTheme::setPrimary(const QColor &c)
{
    primary_ = c;
    Q_EMIT changed();
    apply();
}

void WindowTheme::setAccent(const QColor &c)
{
    accent_ = c;
    Q_EMIT changed();
    apply();
}

void WindowTheme::setBackground(const QColor &c)
{
    background_ = c;
    Q_EMIT changed();
    apply();
}

void WindowTheme::setForeground(const QColor &c)
{
    foreground_ = c;
    Q_EMIT changed();
    apply();
}

void WindowTheme::apply()
{
    if (!item_ || !item_->window())
        return;
    // The style's attached properties, named through the root view's imports, on the window.
    QQmlContext *context = qmlContext(item_);
    if (!context)
        return;
    QQuickWindow *window = item_->window();
    const auto write = [&](const char *name, const QVariant &value) {
        QQmlProperty property(window, QString::fromLatin1(name), context);
        if (value.isValid() && property.isValid())
            property.write(value);
    };
    write("Material.theme", dark_ ? 1 : 0); // Material.Dark, Material.Light
    if (primary_.isValid())
        write("Material.primary", primary_);
    if (accent_.isValid())
        write("Material.accent", accent_);
    if (background_.isValid())
        write("Material.background", background_);
    if (foreground_.isValid())
        write("Material.foreground", foreground_);
}

} // namespace norvind::app
