// The registration of the native plug-ins with the engine.
#include "native_plugins.h"

#include <engine/engine.h>
#include <plugins/native/registrations.h>

namespace norvind::host {

const std::vector<NativePlugin> &NativePlugins()
{
    namespace n = plugins::native;
    static const std::vector<NativePlugin> table = {
        { n::id::kDeepLinks, &n::registerDeepLinksPlugin },
        { n::id::kAudioPlayback, &n::registerAudioPlaybackPlugin },
        { n::id::kDocumentStoreBridge, &n::registerDocumentStoreBridge },
        { n::id::kConnectivity, &n::registerConnectivityPlugin },
        { n::id::kAuthBridge, &n::registerAuthBridge },
        { n::id::kCoreBridge, &n::registerCoreBridge },
        { n::id::kStorageBridge, &n::registerStorageBridge },
        { n::id::kWebView, &n::registerWebViewPlugin },
        { n::id::kPermissions, &n::registerPermissionsPlugin },
        { n::id::kShare, &n::registerSharePlugin },
        { n::id::kUrlLauncher, &n::registerUrlLauncherPlugin },
    };
    return table;
}

void RegisterNativePlugins(engine::Engine *engine)
{
    for (const NativePlugin &plugin : NativePlugins())
        plugin.registerWith(engine->registrarForPlugin(plugin.identifier));
}

} // namespace norvind::host
