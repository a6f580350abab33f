/*
 * Carries byte messages between the application and native handlers registered by channel name.
 * send looks up the handler, defers the call through the owner's event loop, and wraps the
 * caller's callback in a Reply whose shared flag lets only the first reply through. Messages are a
 * QVariant in a QDataStream pinned to one format version.
 */
#include "engine/channels.h"

#include "engine/logging.h"

#include <QDataStream>
#include <QDebug>
#include <QIODevice>
#include <QTimer>

namespace norvind::engine {

QByteArray encodeMessage(const QVariant &value)
{
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    // Encoding and decoding pin the same stream version; changing only one would make decoding
    // fail.
    s.setVersion(QDataStream::Qt_6_4);
    s << value;
    return out;
}

std::optional<QVariant> decodeMessage(const QByteArray &bytes)
{
    QDataStream s(bytes);
    s.setVersion(QDataStream::Qt_6_4);
    QVariant v;
    s >> v;
    // Truncated or malformed bytes give no value rather than a partial QVariant.
    if (s.status() != QDataStream::Ok)
        return std::nullopt;
    return v;
}

Reply::Reply(Callback cb, QString channel)
    : shared_(std::make_shared<Shared>(Shared { std::move(cb), std::move(channel), false }))
{ }

void Reply::send(std::optional<QByteArray> response) const
{
    // Copies of a Reply share one state, so a reply through any copy marks them all replied.
    if (shared_->replied) {
        qCWarning(lcEngine).noquote()
            << "Reply already sent on channel" << shared_->channel << "; the second reply is ignored.";
        return;
    }
    shared_->replied = true;
    if (shared_->cb)
        shared_->cb(std::move(response));
}

void ChannelRegistry::setHandler(const QString &channel, MessageHandler handler)
{
    if (handler)
        handlers_.emplace(channel, std::move(handler)); // replaces an earlier handler
    else
        handlers_.remove(channel);
}

void ChannelRegistry::send(const QString &channel, const QByteArray &message, Reply::Callback callback) const
{
    const auto it = handlers_.constFind(channel);
    if (it == handlers_.constEnd()) {
        // No native half: the caller learns it asynchronously, as it would learn a reply.
        QTimer::singleShot(0, owner_, [callback] {
            if (callback)
                callback(std::nullopt);
        });
        return;
    }
    MessageHandler handler = *it;
    Reply reply(std::move(callback), channel);
    // The lambda keeps its own copy of the message.
    QTimer::singleShot(0, owner_, [handler, message, reply] { handler(message, reply); });
}

} // namespace norvind::engine
