// Callable functions, run with the verified caller.
#include "routes.h"

#include "logging.h"

#include <firebase/document_codec.h>
#include <firebase/functions.h>

#include <QDebug>

namespace norvind::server {

QCoro::Task<HttpReply> functionRoute(Services &s, Call call)
{
    const firebase::CallableContext context { callerOf(s, call) };
    const QJsonObject body = parseBody(call);
    // The first path segment and the name both go to callRegistered; only the name appears in the
    // log.
    const QString name = call.args.value(1);
    const QVariant data = firebase::codec::fromJson(body.value(QStringLiteral("data")));
    auto t = firebase::callRegistered(call.args.value(0), name, context, data);
    const firebase::HttpsCallableResult result = co_await t;
    QJsonValue out;
    try {
        // The callable's answer is normalised and turned into JSON here. A value with no JSON form
        // is logged with the callable's name, and the client gets internal instead.
        out = firebase::codec::toJson(firebase::codec::normalise(result.data));
    } catch (const firebase::FirebaseException &e) {
        qCWarning(lcServer).noquote()
            << "callable" << name << "answered a value that has no JSON form:" << e.what();
        fail("internal", QStringLiteral("INTERNAL"));
    }
    co_return json({ { QStringLiteral("result"), out } });
}

} // namespace norvind::server
