// Errors, JSON bodies and callers of the routes.
#include "route_support.h"

#include <firebase/remote/wire_codec.h>

#include <QJsonDocument>

namespace norvind::server {

using firebase::CallerIdentity;
using firebase::FirebaseException;

void fail(const char *code, const QString &message)
{
    throw FirebaseException(QString::fromLatin1(code), message);
}

void noSuchRequest()
{
    fail("not-found", QStringLiteral("No such request."));
}

HttpReply json(const QJsonObject &object, int status)
{
    HttpReply reply;
    reply.status = status;
    reply.body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    return reply;
}

HttpReply errorReply(const FirebaseException &error)
{
    // The wire mapping gives the status, except that out-of-range becomes 416, the answer to an
    // unsatisfiable download range.
    int status = firebase::wire::httpStatus(error.code());
    if (error.code() == QLatin1String("out-of-range"))
        status = 416;
    return json(QJsonObject { { QStringLiteral("error"), firebase::wire::encodeError(error) } }, status);
}

QJsonObject parseBody(const Call &call)
{
    QJsonParseError error {};
    const QJsonDocument doc = QJsonDocument::fromJson(call.request.body, &error);
    // Malformed JSON and valid JSON that is an array or a scalar are refused alike.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        fail("invalid-argument", QStringLiteral("The body is not a JSON object."));
    return doc.object();
}

QString textField(const QJsonObject &body, const char *key)
{
    const QJsonValue value = body.value(QLatin1String(key));
    // A missing key reads as undefined and is refused like a wrong type; an empty string passes.
    if (!value.isString())
        fail("invalid-argument", QStringLiteral("\"%1\" must be a text").arg(QLatin1String(key)));
    return value.toString();
}

std::optional<CallerIdentity> callerOf(const Services &services, Call &call)
{
    if (!call.verified) {
        // verified is set before checking, so a refusal is cached too: later calls rethrow the
        // stored refusal without verifying the token again.
        call.verified = true;
        try {
            const QByteArray authorization = call.request.header("authorization");
            // No header means an anonymous caller; a header with another scheme is refused rather
            // than treated as anonymous.
            if (!authorization.isEmpty() && !authorization.startsWith("Bearer "))
                fail("unauthenticated", QStringLiteral("The request does not carry a valid ID token."));
            // mid(7) skips the "Bearer " prefix.
            if (!authorization.isEmpty())
                call.caller = services.identity->verify(authorization.mid(7).trimmed());
        } catch (const FirebaseException &error) {
            call.refused = error;
        }
    }
    if (call.refused)
        throw *call.refused;
    return call.caller;
}

const CallerIdentity &requireCaller(const std::optional<CallerIdentity> &caller)
{
    // Turns an anonymous caller into an unauthenticated refusal for routes that need a signed-in
    // user.
    if (!caller)
        fail("unauthenticated", QStringLiteral("The request does not carry a valid ID token."));
    return *caller;
}

} // namespace norvind::server
