// Registers what the shell's views need on a QML engine, as the start-up does: the singletons, the
// view types and the tinted-image provider, with the source tree's assets and translations.
#pragma once

#include "authentication/auth.h"
#include "base/asset_bundle.h"
#include "base/providers.h"
#include "bottom_navigation/bloc/tab/tab_bloc.h"
#include "core/theme/theme.h"
#include "core/theme/tinted_svg_provider.h"
#include "routes/app_router.h"
#include "splash/splash_controller.h"
#include "utils/globals.h"

#include <toolkit/localization.h>

#include <QQmlEngine>
#include <QQuickItem>

namespace norvind::testing {

inline void registerShellQml(QQmlEngine *engine)
{
    static bool done = false;
    if (!done) {
        done = true;
        const QString root = qEnvironmentVariable("NORVIND_SOURCE_DIR");
        app::AssetBundle::instance().setRoot(root);
        static auto *loc
            = new toolkit::Localization({ { "en", "ru", "fr", "no" }, "ru", root + "/assets/translations" });
        toolkit::Localization::setInstance(loc);
        loc->start(QStringLiteral("en"), QStringLiteral("en_GB"));
        app::installProviders(app::Providers::instance());
        qmlRegisterUncreatableType<toolkit::SnackBarHost>("Norvind", 1, 0, "SnackBarHost", QString());
        qmlRegisterUncreatableType<app::NavigatorKey>("Norvind", 1, 0, "NavigatorKey", QString());
        qmlRegisterUncreatableType<toolkit::Router>("Norvind", 1, 0, "Router", QString());
        qmlRegisterUncreatableType<app::ThemeBridge>("Norvind", 1, 0, "ThemeBridge", QString());
        qmlRegisterUncreatableType<app::TabBlocBridge>("Norvind", 1, 0, "TabBlocBridge", QString());
        qmlRegisterUncreatableType<app::Auth>("Norvind", 1, 0, "Auth", QString());
        qmlRegisterType<app::AuthGate>("Norvind", 1, 0, "AuthGate");
        qmlRegisterType<app::LoginController>("Norvind", 1, 0, "LoginController");
        qmlRegisterType<app::SplashController>("Norvind", 1, 0, "SplashController");
        qmlRegisterSingletonInstance("Norvind", 1, 0, "AuthProvider", &app::AuthProvider::instance());
        qmlRegisterSingletonInstance("Norvind", 1, 0, "Globals", &app::Globals::instance());
        qmlRegisterSingletonInstance("Norvind", 1, 0, "Providers", &app::Providers::instance());
        qmlRegisterSingletonInstance("Norvind", 1, 0, "AppRouter", &app::goRouter());
        qmlRegisterSingletonInstance("Norvind", 1, 0, "Loc", toolkit::Localization::instance());
        qmlRegisterSingletonInstance("Norvind", 1, 0, "Assets", &app::AssetBundle::instance());
    }
    engine->addImportPath(QStringLiteral("qrc:/app"));
    engine->addImageProvider(QStringLiteral("tinted"), new app::TintedSvgProvider);
}

// The first descendant with the object name.
inline QObject *findNamed(QObject *root, const QString &name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    for (QObject *c : root->children())
        if (QObject *f = findNamed(c, name))
            return f;
    if (auto *item = qobject_cast<QQuickItem *>(root))
        for (QQuickItem *c : item->childItems())
            if (QObject *f = findNamed(c, name))
                return f;
    return nullptr;
}

} // namespace norvind::testing
