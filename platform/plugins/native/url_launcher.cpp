// URL launching: web and mail addresses only, handed to the desktop's default handler. Other schemes
// (file:, custom handlers) could run local programs or open local files, so they are refused.
#include "plugins/native/method_channel.h"
#include "plugins/native/registrations.h"

#include <QDesktopServices>
#include <QUrl>

namespace norvind::plugins::native {

namespace {

bool isLaunchableUrl(const QUrl &url)
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return !url.host().isEmpty();
    return scheme == QLatin1String("mailto");
}

} // namespace

void registerUrlLauncherPlugin(engine::PluginRegistrar *registrar)
{
    setMethodHandler(
        registrar, channel::kUrlLauncher, [](const MethodCall &call, const engine::Reply &reply) {
            const QUrl url(call.argument(QStringLiteral("url")).toString(), QUrl::StrictMode);
            if (call.method == QLatin1String("canLaunch")) {
                reply.send(successReply(isLaunchableUrl(url)));
            } else if (call.method == QLatin1String("launch")) {
                if (!isLaunchableUrl(url)) {
                    reply.send(errorReply(QStringLiteral("unsupported-url"),
                        QStringLiteral("only http, https and mailto addresses are opened")));
                    return;
                }
                reply.send(successReply(QDesktopServices::openUrl(url)));
            } else {
                reply.send(unimplementedReply(call));
            }
        });
}

} // namespace norvind::plugins::native
