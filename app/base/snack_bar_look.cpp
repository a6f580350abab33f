#include "base/snack_bar_look.h"

namespace norvind::app {

SnackBarLook snackBarLook(toolkit::SnackBarHost::Kind kind, const ThemeData &theme)
{
    switch (kind) {
    case toolkit::SnackBarHost::Kind::Error:
        return { theme.error, 0.12, QStringLiteral("assets/images/snack_bar/error.svg") };
    case toolkit::SnackBarHost::Kind::Success:
        return { theme.primary, 0.12, QStringLiteral("assets/images/snack_bar/success.svg") };
    case toolkit::SnackBarHost::Kind::Info:
        break;
    }
    const QColor body = theme.textTheme.bodyMedium.color;
    return { body.isValid() ? body : QColor(Qt::white), 0.08,
        QStringLiteral("assets/images/snack_bar/info.svg") };
}

SnackBarStyle::SnackBarStyle(QObject *parent)
    : QObject(parent)
{
    update();
}

void SnackBarStyle::setKind(toolkit::SnackBarHost::Kind kind)
{
    if (kind == kind_)
        return;
    kind_ = kind;
    update();
}

void SnackBarStyle::setTheme(AppTheme theme)
{
    if (theme == theme_)
        return;
    theme_ = theme;
    update();
}

void SnackBarStyle::update()
{
    const auto &themes = kAppThemeData();
    const auto it = themes.find(theme_);
    look_ = snackBarLook(kind_, it != themes.end() ? it->second : themes.at(AppTheme::Dark));
    Q_EMIT lookChanged();
}

} // namespace norvind::app
