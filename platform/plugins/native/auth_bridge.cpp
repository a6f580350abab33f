// Authentication bridge: the signed-in user, the ID token and signing out, from the identity
// service installed for the default app; "unavailable" while none is installed.
#include "plugins/native/firebase_bridge.h"
#include "plugins/native/registrations.h"

#include <QVariantList>
#include <QVariantMap>

namespace norvind::plugins::native {

namespace {

QVariantMap userMap(const firebase::User &u)
{
    QVariantList providers;
    for (const firebase::UserInfo &info : u.providerData)
        providers << QVariantMap { { QStringLiteral("providerId"), info.providerId },
            { QStringLiteral("uid"), info.uid }, { QStringLiteral("email"), info.email },
            { QStringLiteral("displayName"), info.displayName },
            { QStringLiteral("photoURL"), info.photoURL } };
    return { { QStringLiteral("uid"), u.uid }, { QStringLiteral("email"), u.email },
        { QStringLiteral("displayName"), u.displayName }, { QStringLiteral("photoURL"), u.photoURL },
        { QStringLiteral("emailVerified"), u.emailVerified }, { QStringLiteral("providerData"), providers } };
}

} // namespace

void registerAuthBridge(engine::PluginRegistrar *registrar)
{
    setMethodHandler(registrar, channel::kAuth, [](const MethodCall &call, const engine::Reply &reply) {
        const QString method = call.method;
        if (method != QLatin1String("currentUser") && method != QLatin1String("signOut")
            && method != QLatin1String("getIdToken")) {
            reply.send(unimplementedReply(call));
            return;
        }
        firebase::FirebaseAuth *auth = firebase::FirebaseAuth::instance();
        if (!auth) {
            reply.send(
                errorReply(QStringLiteral("unavailable"), QStringLiteral("no identity service is set up")));
            return;
        }
        if (method == QLatin1String("currentUser")) {
            const std::optional<firebase::User> user = auth->currentUser();
            reply.send(successReply(user ? QVariant(userMap(*user)) : QVariant()));
            return;
        }
        const bool forceRefresh = call.argument(QStringLiteral("forceRefresh")).toBool();
        replyWhenDone(reply, [auth, method, forceRefresh]() -> QCoro::Task<QVariant> {
            if (method == QLatin1String("signOut")) {
                co_await auth->signOut();
                co_return QVariant();
            }
            const firebase::IdTokenResult token = co_await auth->getIdTokenResult(forceRefresh);
            co_return token.token;
        });
    });
}

} // namespace norvind::plugins::native
