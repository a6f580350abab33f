// The registration of the native plug-ins with the engine, in their fixed order.
#pragma once

#include <QString>
#include <vector>

namespace norvind::engine {
class Engine;
class PluginRegistrar;
} // namespace norvind::engine

namespace norvind::host {

struct NativePlugin {
    QString identifier;
    void (*registerWith)(engine::PluginRegistrar *registrar);
};

// The plug-ins in registration order (their identifiers' alphabetical order).
const std::vector<NativePlugin> &NativePlugins();

// Gets the engine's registrar for each plug-in in order and registers the plug-in with it.
void RegisterNativePlugins(engine::Engine *engine);

} // namespace norvind::host
