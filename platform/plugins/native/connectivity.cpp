// Network connectivity over Qt's network information: "check" answers the current connection types
// and every change is sent on the events channel. Without a network-information backend the check
// replies "unavailable".
#include "plugins/connectivity.h"
#include "plugins/native/method_channel.h"
#include "plugins/native/registrations.h"

#include <QPointer>
#include <memory>
#include <utility>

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
    // Loading the backend (its plug-ins and a bus connection) waits until the first frame is on the
    // screen, which does not need it, or for the first check if one comes sooner. Changes are sent
    // from then on.
    auto watched = std::make_shared<bool>(false);
    auto watch = [engine, watched] {
        if (std::exchange(*watched, true))
            return;
        if (!QNetworkInformation::instance()
            && !QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
            return;
        QNetworkInformation *info = QNetworkInformation::instance();
        auto notify = [engine, info] {
            if (engine)
                sendEvent(engine, channel::kConnectivityEvents, currentTypes(info));
        };
        QObject::connect(info, &QNetworkInformation::reachabilityChanged, engine, notify);
        QObject::connect(info, &QNetworkInformation::transportMediumChanged, engine, notify);
    };
    if (engine->hasPresentedFirstFrame())
        watch();
    else
        QObject::connect(
            engine, &engine::Engine::firstFramePresented, engine, watch, Qt::SingleShotConnection);
    setMethodHandler(
        registrar, channel::kConnectivity, [watch](const MethodCall &call, const engine::Reply &reply) {
            if (call.method != QLatin1String("check")) {
                reply.send(unimplementedReply(call));
                return;
            }
            watch();
            if (const QNetworkInformation *info = QNetworkInformation::instance())
                reply.send(successReply(currentTypes(info)));
            else
                reply.send(errorReply(QStringLiteral("unavailable"),
                    QStringLiteral("no network information backend on this system")));
        });
}

} // namespace norvind::plugins::native
