// Share sheet: the desktop has none; shared text goes into a new mail message (the same desktop
// convention as the in-process share helper). Files cannot be attached that way and are refused.
#include "plugins/native/method_channel.h"
#include "plugins/native/registrations.h"

#include <QDesktopServices>
#include <QUrl>
#include <QUrlQuery>

namespace norvind::plugins::native {

void registerSharePlugin(engine::PluginRegistrar *registrar)
{
    setMethodHandler(registrar, channel::kShare, [](const MethodCall &call, const engine::Reply &reply) {
        if (call.method == QLatin1String("share")) {
            const QString text = call.argument(QStringLiteral("text")).toString();
            if (text.isEmpty()) {
                reply.send(
                    errorReply(QStringLiteral("invalid-argument"), QStringLiteral("nothing to share")));
                return;
            }
            QUrl mail(QStringLiteral("mailto:"));
            QUrlQuery query;
            const QString subject = call.argument(QStringLiteral("subject")).toString();
            if (!subject.isEmpty())
                query.addQueryItem(QStringLiteral("subject"), subject);
            query.addQueryItem(QStringLiteral("body"), text);
            mail.setQuery(query);
            reply.send(successReply(QDesktopServices::openUrl(mail)));
        } else if (call.method == QLatin1String("shareFiles")) {
            reply.send(errorReply(
                QStringLiteral("unavailable"), QStringLiteral("files cannot be shared on this platform")));
        } else {
            reply.send(unimplementedReply(call));
        }
    });
}

} // namespace norvind::plugins::native
