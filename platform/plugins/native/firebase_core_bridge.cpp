// Firebase core bridge: sets up the default app of the program's side from the options the
// application sends, and tells which app is set up. Options that select no implementation are
// refused with the app's own reason.
#include "plugins/native/firebase_bridge.h"
#include "plugins/native/registrations.h"

#include <docstore/embedded_firestore.h>
#include <firebase/embedded/embedded_storage.h>
#include <firebase/firebase_app.h>
#include <firebase/remote/remote_services.h>

#include <QVariantMap>

namespace norvind::plugins::native {

namespace {

QVariantMap optionsMap(const firebase::FirebaseApp &app)
{
    const firebase::FirebaseOptions &o = app.options();
    return { { QStringLiteral("apiKey"), o.apiKey }, { QStringLiteral("appId"), o.appId },
        { QStringLiteral("messagingSenderId"), o.messagingSenderId },
        { QStringLiteral("projectId"), o.projectId }, { QStringLiteral("databaseURL"), o.databaseURL },
        { QStringLiteral("storageBucket"), o.storageBucket },
        { QStringLiteral("embedded"), app.isEmbedded() } };
}

firebase::FirebaseOptions optionsFrom(const QVariantMap &m)
{
    firebase::FirebaseOptions o;
    o.apiKey = m.value(QStringLiteral("apiKey")).toString();
    o.appId = m.value(QStringLiteral("appId")).toString();
    o.messagingSenderId = m.value(QStringLiteral("messagingSenderId")).toString();
    o.projectId = m.value(QStringLiteral("projectId")).toString();
    o.databaseURL = m.value(QStringLiteral("databaseURL")).toString();
    o.storageBucket = m.value(QStringLiteral("storageBucket")).toString();
    return o;
}

} // namespace

void registerCoreBridge(engine::PluginRegistrar *registrar)
{
    // The host's Firestore and storage bridges serve the implementations the app's address selects.
    docstore::EmbeddedFirestore::install();
    firebase::EmbeddedStorage::install();
    firebase::RemoteServices::install();
    setMethodHandler(registrar, channel::kCore, [](const MethodCall &call, const engine::Reply &reply) {
        if (call.method == QLatin1String("initializeApp")) {
            const firebase::FirebaseOptions options
                = optionsFrom(call.argument(QStringLiteral("options")).toMap());
            replyWhenDone(reply, [options]() -> QCoro::Task<QVariant> {
                firebase::FirebaseApp *app = co_await firebase::FirebaseApp::initializeApp(options);
                co_return optionsMap(*app);
            });
        } else if (call.method == QLatin1String("app")) {
            if (const firebase::FirebaseApp *app = firebase::FirebaseApp::instance())
                reply.send(successReply(optionsMap(*app)));
            else
                reply.send(errorReply(QStringLiteral("no-app"), QStringLiteral("no Firebase app is set up")));
        } else {
            reply.send(unimplementedReply(call));
        }
    });
}

} // namespace norvind::plugins::native
