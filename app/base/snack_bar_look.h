// How a snack bar of each kind looks in a theme: its accent colour, the opacity of the accent over
// its background, and its icon.
#pragma once

#include "theme/theme.h"

#include <toolkit/snack_bar_host.h>

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace norvind::app {

struct SnackBarLook {
    QColor accent;
    double backgroundOpacity = 0.12;
    QString icon; // asset key of the vector icon, drawn in the accent colour
};

SnackBarLook snackBarLook(toolkit::SnackBarHost::Kind kind, const ThemeData &theme);

// The look for the snack-bar view: the kind and the theme in, the look out.
class SnackBarStyle : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(norvind::toolkit::SnackBarHost::Kind kind READ kind WRITE setKind NOTIFY lookChanged)
    Q_PROPERTY(norvind::app::app_theme::AppTheme theme READ theme WRITE setTheme NOTIFY lookChanged)
    Q_PROPERTY(QColor accent READ accent NOTIFY lookChanged)
    Q_PROPERTY(double backgroundOpacity READ backgroundOpacity NOTIFY lookChanged)
    Q_PROPERTY(QString icon READ icon NOTIFY lookChanged)
public:
    explicit SnackBarStyle(QObject *parent = nullptr);

    toolkit::SnackBarHost::Kind kind() const { return kind_; }
    void setKind(toolkit::SnackBarHost::Kind kind);
    AppTheme theme() const { return theme_; }
    void setTheme(AppTheme theme);
    QColor accent() const { return look_.accent; }
    double backgroundOpacity() const { return look_.backgroundOpacity; }
    QString icon() const { return look_.icon; }

Q_SIGNALS:
    void lookChanged();

private:
    void update();

    toolkit::SnackBarHost::Kind kind_ = toolkit::SnackBarHost::Kind::Info;
    AppTheme theme_ = AppTheme::Dark;
    SnackBarLook look_;
};

} // namespace norvind::app
