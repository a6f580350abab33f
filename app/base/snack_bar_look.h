// How a snack bar of each kind looks in a theme: its accent colour, the opacity of the accent over
// its background, and its icon.
#pragma once

#include "core/theme/theme.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace norvind::app {

struct SnackBarLook {
    QColor accent;
    double backgroundOpacity = 0.12;
    QString icon; // asset key of the vector icon, drawn in the accent colour
};

// kind: "error", "success" or "info"; any other kind looks like "info".
SnackBarLook snackBarLook(const QString &kind, const ThemeData &theme);

// The rule for the snack-bar view.
class SnackBarStyle : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    // {accent, backgroundOpacity, icon} for the kind in the theme with that number (0 to 3).
    Q_INVOKABLE QVariantMap look(const QString &kind, int themeIndex) const;
};

} // namespace norvind::app
