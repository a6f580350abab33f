// Web view: this platform build has no embeddable web engine; the plug-in answers that it is not
// available and refuses every view request with an error.
#include "plugins/native/method_channel.h"
#include "plugins/native/registrations.h"

namespace norvind::plugins::native {

void registerWebViewPlugin(engine::PluginRegistrar *registrar)
{
    setMethodHandler(registrar, channel::kWebView, [](const MethodCall &call, const engine::Reply &reply) {
        if (call.method == QLatin1String("isAvailable"))
            reply.send(successReply(false));
        else
            reply.send(errorReply(QStringLiteral("unavailable"),
                QStringLiteral("no web view on this platform (%1)").arg(call.method)));
    });
}

} // namespace norvind::plugins::native
