// Sign-in, refresh, profile and account requests.
#include "routes.h"

namespace norvind::server {

// Dispatches an identity request by the action in its first argument, parsing the JSON body only
// when it is non-empty (an empty body becomes an empty object). Sign-in, refresh and sign-out run
// without a caller; for every other action the caller is resolved through requireCaller before the
// action is matched, so an unknown action reaches noSuchRequest only after that step. The
// service's object is answered as JSON.
QCoro::Task<HttpReply> identityRoute(Services &s, Call call)
{
    IdentityService &id = *s.identity;
    const QString action = call.args.value(0);
    const QJsonObject body = call.request.body.isEmpty() ? QJsonObject() : parseBody(call);
    QJsonObject out;
    if (action == QLatin1String("signIn")) {
        auto t = id.signIn(body);
        out = co_await t;
    } else if (action == QLatin1String("refresh")) {
        auto t = id.refresh(body);
        out = co_await t;
    } else if (action == QLatin1String("signOut")) {
        auto t = id.signOut(body);
        out = co_await t;
    } else {
        const firebase::CallerIdentity caller = requireCaller(callerOf(s, call));
        if (action == QLatin1String("reauthenticate")) {
            auto t = id.reauthenticate(caller, body);
            out = co_await t;
        } else if (action == QLatin1String("updateProfile")) {
            auto t = id.updateProfile(caller, body);
            out = co_await t;
        } else if (action == QLatin1String("delete")) {
            auto t = id.deleteUser(caller);
            out = co_await t;
        } else {
            noSuchRequest();
        }
    }
    co_return json(out);
}

} // namespace norvind::server
