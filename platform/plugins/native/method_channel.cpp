// The method-call convention of the native plug-ins' channels.
#include "plugins/native/method_channel.h"

#include <QVariantMap>

namespace norvind::plugins::native {

QByteArray encodeMethodCall(const QString &method, const QVariant &arguments)
{
    return engine::encodeMessage(
        QVariantMap { { QStringLiteral("method"), method }, { QStringLiteral("arguments"), arguments } });
}

QByteArray successReply(const QVariant &result)
{
    return engine::encodeMessage(QVariantMap { { QStringLiteral("result"), result } });
}

QByteArray errorReply(const QString &code, const QString &message)
{
    return engine::encodeMessage(
        QVariantMap { { QStringLiteral("error"), code }, { QStringLiteral("message"), message } });
}

QByteArray unimplementedReply(const MethodCall &call)
{
    return errorReply(QStringLiteral("unimplemented"),
        QStringLiteral("%1 is not implemented on this platform").arg(call.method));
}

void setMethodHandler(engine::PluginRegistrar *registrar, const QString &channel, MethodHandler handler)
{
    registrar->setMessageHandler(
        channel, [handler = std::move(handler)](const QByteArray &message, const engine::Reply &reply) {
            const std::optional<QVariant> decoded = engine::decodeMessage(message);
            const QVariantMap request = decoded ? decoded->toMap() : QVariantMap();
            const QString method = request.value(QStringLiteral("method")).toString();
            if (method.isEmpty()) {
                reply.send(errorReply(QStringLiteral("bad-request"), QStringLiteral("not a method call")));
                return;
            }
            handler(MethodCall { method, request.value(QStringLiteral("arguments")) }, reply);
        });
}

void sendEvent(engine::Engine *engine, const QString &channel, const QVariant &event)
{
    if (engine && engine->channels().hasHandler(channel))
        engine->sendMessage(channel, engine::encodeMessage(event), nullptr);
}

} // namespace norvind::plugins::native
