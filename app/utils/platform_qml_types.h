// The platform toolkit's objects the views reach: the interface texts (Loc), the snack-bar host and
// the router.
#pragma once

#include "utils/qml_singleton.h"

#include <toolkit/localization.h>
#include <toolkit/router.h>
#include <toolkit/snack_bar_host.h>

#include <QtQml/qqmlregistration.h>

namespace norvind::app {

struct LocalizationForeign {
    Q_GADGET
    QML_FOREIGN(norvind::toolkit::Localization)
    QML_NAMED_ELEMENT(Loc)
    QML_SINGLETON
public:
    static toolkit::Localization *create(QQmlEngine *, QJSEngine *)
    {
        return cppOwnedSingleton(toolkit::Localization::instance());
    }
};

struct SnackBarHostForeign {
    Q_GADGET
    QML_FOREIGN(norvind::toolkit::SnackBarHost)
    QML_NAMED_ELEMENT(SnackBarHost)
    QML_UNCREATABLE("Globals.scaffoldMessengerKey is the host.")
};

struct RouterForeign {
    Q_GADGET
    QML_FOREIGN(norvind::toolkit::Router)
    QML_NAMED_ELEMENT(Router)
    QML_UNCREATABLE("The app's router is AppRouter.")
};

} // namespace norvind::app
