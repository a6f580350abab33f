// Runtime permissions: a desktop grants a program's access by its user's rights, not by run-time
// prompts, so every known permission is granted and there is nothing to request or explain.
#include "plugins/native/method_channel.h"
#include "plugins/native/registrations.h"

#include <QStringList>
#include <QVariantMap>

namespace norvind::plugins::native {

namespace {

const QStringList &knownPermissions()
{
    static const QStringList names = { QStringLiteral("camera"), QStringLiteral("microphone"),
        QStringLiteral("photos"), QStringLiteral("storage"), QStringLiteral("notification") };
    return names;
}

} // namespace

void registerPermissionsPlugin(engine::PluginRegistrar *registrar)
{
    setMethodHandler(
        registrar, channel::kPermissions, [](const MethodCall &call, const engine::Reply &reply) {
            auto unknown = [&reply](const QString &name) {
                reply.send(errorReply(QStringLiteral("invalid-argument"),
                    QStringLiteral("unknown permission \"%1\"").arg(name)));
            };
            if (call.method == QLatin1String("checkPermissionStatus")) {
                const QString name = call.argument(QStringLiteral("permission")).toString();
                if (!knownPermissions().contains(name))
                    return unknown(name);
                reply.send(successReply(QStringLiteral("granted")));
            } else if (call.method == QLatin1String("requestPermissions")) {
                QVariantMap statuses;
                for (const QString &name : call.argument(QStringLiteral("permissions")).toStringList()) {
                    if (!knownPermissions().contains(name))
                        return unknown(name);
                    statuses.insert(name, QStringLiteral("granted"));
                }
                reply.send(successReply(statuses));
            } else if (call.method == QLatin1String("shouldShowRequestRationale")
                || call.method == QLatin1String("openAppSettings")) {
                // No rationale is ever due, and there is no per-program settings page to open.
                reply.send(successReply(false));
            } else {
                reply.send(unimplementedReply(call));
            }
        });
}

} // namespace norvind::plugins::native
