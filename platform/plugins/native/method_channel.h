// The method-call convention of the native plug-ins' channels: a request is a map {"method": name,
// "arguments": value}; a reply is {"result": value} or {"error": code, "message": text}, each one
// QVariant in the engine's standard encoding.
#pragma once

#include <engine/engine.h>

#include <QString>
#include <QVariant>
#include <functional>

namespace norvind::plugins::native {

struct MethodCall {
    QString method;
    QVariant arguments;
    // One named argument of a map of arguments.
    QVariant argument(const QString &name) const { return arguments.toMap().value(name); }
};

QByteArray encodeMethodCall(const QString &method, const QVariant &arguments = {});
QByteArray successReply(const QVariant &result = {});
QByteArray errorReply(const QString &code, const QString &message);

// The answer every plug-in gives for a method it does not know.
QByteArray unimplementedReply(const MethodCall &call);

using MethodHandler = std::function<void(const MethodCall &call, const engine::Reply &reply)>;
// Decodes requests for the handler; a request that is not a method call gets a "bad-request" error.
void setMethodHandler(engine::PluginRegistrar *registrar, const QString &channel, MethodHandler handler);

// Sends an event to the application's half of an event channel (nothing when it has none).
void sendEvent(engine::Engine *engine, const QString &channel, const QVariant &event);

} // namespace norvind::plugins::native
