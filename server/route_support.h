// What the routes' handlers share: the request with its caller (the bearer token checked once), the
// error form of a refusal and the reading of JSON bodies.
#pragma once

#include "http_message.h"
#include "services.h"

#include <firebase/firebase_exception.h>
#include <firebase/identity.h>

#include <QJsonObject>
#include <QStringList>

#include <optional>

namespace norvind::server {

struct Call {
    HttpRequest request;
    // The segments of the path the route leaves open (an action, a region and name, an object path).
    QStringList args;
    // The bearer token is checked once per request (a signature check is the costliest step of a
    // small read); refused keeps the refusal for the request's own check.
    bool verified = false;
    std::optional<firebase::CallerIdentity> caller;
    std::optional<firebase::FirebaseException> refused;
};

[[noreturn]] void fail(const char *code, const QString &message);
[[noreturn]] void noSuchRequest();

HttpReply json(const QJsonObject &object, int status = 200);
HttpReply errorReply(const firebase::FirebaseException &error);

QJsonObject parseBody(const Call &call);
QString textField(const QJsonObject &body, const char *key);

// The caller the request's bearer token names (none without one); throws the token's refusal.
std::optional<firebase::CallerIdentity> callerOf(const Services &services, Call &call);
const firebase::CallerIdentity &requireCaller(const std::optional<firebase::CallerIdentity> &caller);

} // namespace norvind::server
