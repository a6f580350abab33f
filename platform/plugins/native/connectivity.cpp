// Network connectivity over Qt's network information: "check" answers the current connection types
// and every change is sent on the events channel. Without a network-information backend the check
// replies "unavailable".
#include "plugins/connectivity.h"
#include "plugins/native/method_channel.h"
#include "plugins/native/registrations.h"

#include <QPointer>

namespace norvind::plugins::native {

namespace {

QStringList currentTypes(const QNetworkInformation *info)
{
    return connectivityTypes(info->reachability(), info->transportMedium());
}

} // namespace

void registerConnectivityPlugin(engine::PluginRegistrar *registrar)
{
    QPointer<engine::Engine> engine = registrar->engine();
    if (QNetworkInformation::instance()
        || QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
        QNetworkInformation *info = QNetworkInformation::instance();
        auto notify = [engine, info] {
            if (engine)
                sendEvent(engine, channel::kConnectivityEvents, currentTypes(info));
        };
        QObject::connect(info, &QNetworkInformation::reachabilityChanged, engine, notify);
        QObject::connect(info, &QNetworkInformation::transportMediumChanged, engine, notify);
    }
    setMethodHandler(
        registrar, channel::kConnectivity, [](const MethodCall &call, const engine::Reply &reply) {
            if (call.method != QLatin1String("check")) {
                reply.send(unimplementedReply(call));
                return;
            }
            if (const QNetworkInformation *info = QNetworkInformation::instance())
                reply.send(successReply(currentTypes(info)));
            else
                reply.send(errorReply(QStringLiteral("unavailable"),
                    QStringLiteral("no network information backend on this system")));
        });
}

} // namespace norvind::plugins::native
