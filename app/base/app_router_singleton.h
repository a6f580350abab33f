// The app's router for the root view (the singleton AppRouter).
#pragma once

#include "routes/app_router.h"
#include "utils/qml_singleton.h"

#include <toolkit/router.h>

#include <QtQml/qqmlregistration.h>

namespace norvind::app {

struct AppRouterForeign {
    Q_GADGET
    QML_FOREIGN(norvind::toolkit::Router)
    QML_NAMED_ELEMENT(AppRouter)
    QML_SINGLETON
public:
    static toolkit::Router *create(QQmlEngine *, QJSEngine *) { return cppOwnedSingleton(&goRouter()); }
};

} // namespace norvind::app
