// Deep links: the program is not registered as the handler of any link scheme here, so no link
// opens it or reaches it while it runs; the plug-in says so instead of guessing.
#include "plugins/native/method_channel.h"
#include "plugins/native/registrations.h"

namespace norvind::plugins::native {

void registerDeepLinksPlugin(engine::PluginRegistrar *registrar)
{
    setMethodHandler(registrar, channel::kDeepLinks, [](const MethodCall &call, const engine::Reply &reply) {
        if (call.method == QLatin1String("getInitialLink") || call.method == QLatin1String("getLatestLink"))
            reply.send(successReply(QVariant()));
        else
            reply.send(unimplementedReply(call));
    });
}

} // namespace norvind::plugins::native
