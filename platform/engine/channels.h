// Named message channels between the application and native plug-ins. A message is a byte buffer
// (the engine's standard encoding is QDataStream of a QVariant); each request gets at most one reply,
// delivered on the UI thread.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>

namespace norvind::engine {

// Standard message encoding: one QVariant in a QDataStream.
QByteArray encodeMessage(const QVariant &value);
std::optional<QVariant> decodeMessage(const QByteArray &bytes);

// The reply handle given to a channel handler. Only the first reply counts; a second one is ignored
// with a diagnostic line.
class Reply {
public:
    using Callback = std::function<void(std::optional<QByteArray>)>;
    explicit Reply(Callback cb, QString channel);
    void send(std::optional<QByteArray> response) const;

private:
    struct Shared {
        Callback cb;
        QString channel;
        bool replied = false;
    };
    std::shared_ptr<Shared> shared_;
};

using MessageHandler = std::function<void(const QByteArray &message, const Reply &reply)>;

class ChannelRegistry {
public:
    // Queued deliveries belong to the owner: none runs after it is gone.
    explicit ChannelRegistry(QObject *owner)
        : owner_(owner)
    { }
    void setHandler(const QString &channel, MessageHandler handler);
    // Sends a message; the callback is called once on the UI thread, with no value when the channel
    // has no native half.
    void send(const QString &channel, const QByteArray &message, Reply::Callback callback) const;
    bool hasHandler(const QString &channel) const { return handlers_.contains(channel); }

private:
    QObject *owner_;
    QHash<QString, MessageHandler> handlers_;
};

} // namespace norvind::engine
