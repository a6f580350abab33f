// The asset folder for the views (the singleton Assets).
#pragma once

#include "core/asset_bundle.h"
#include "utils/qml_singleton.h"

#include <QtQml/qqmlregistration.h>

namespace norvind::app {

struct AssetsForeign {
    Q_GADGET
    QML_FOREIGN(norvind::app::AssetBundle)
    QML_NAMED_ELEMENT(Assets)
    QML_SINGLETON
public:
    static AssetBundle *create(QQmlEngine *, QJSEngine *)
    {
        return cppOwnedSingleton(&AssetBundle::instance());
    }
};

} // namespace norvind::app
