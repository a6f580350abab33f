#include "base/snack_bar_look.h"

namespace norvind::app {

SnackBarLook snackBarLook(const QString &kind, const ThemeData &theme)
{
    if (kind == QLatin1String("error"))
        return { theme.error, 0.12, QStringLiteral("assets/images/snack_bar/error.svg") };
    if (kind == QLatin1String("success"))
        return { theme.primary, 0.12, QStringLiteral("assets/images/snack_bar/success.svg") };
    const QColor body = theme.textTheme.bodyMedium.color;
    return { body.isValid() ? body : QColor(Qt::white), 0.08,
        QStringLiteral("assets/images/snack_bar/info.svg") };
}

QVariantMap SnackBarStyle::look(const QString &kind, int themeIndex) const
{
    const auto &themes = kAppThemeData();
    const auto it = themes.find(AppTheme(themeIndex));
    const SnackBarLook l = snackBarLook(kind, it != themes.end() ? it->second : themes.at(AppTheme::Dark));
    return { { QStringLiteral("accent"), l.accent },
        { QStringLiteral("backgroundOpacity"), l.backgroundOpacity }, { QStringLiteral("icon"), l.icon } };
}

} // namespace norvind::app
