// Prepares what the shell's views need, as the start-up does: the providers, the interface texts and
// the tinted-image provider, with the source tree's assets and translations. The views' types come
// from the app's QML modules.
#pragma once

#include "authentication/auth.h"
#include "base/providers.h"
#include "bottom_navigation/bloc/tab/tab_bloc.h"
#include "core/asset_bundle.h"
#include "routes/app_router.h"
#include "splash/splash_controller.h"
#include "theme/theme.h"
#include "theme/tinted_svg_provider.h"
#include "utils/globals.h"

#include "support/view_scene.h"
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
    }
    engine->addImageProvider(QStringLiteral("tinted"), new app::TintedSvgProvider);
}

} // namespace norvind::testing
