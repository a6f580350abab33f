/*
 * The application's side of the audio plug-in: AudioPlayer turns each playback request into a
 * method call on an AudioChannel, tagged with the player's own id, and turns the events sent back
 * for that id into Qt signals. EngineAudioChannel is the channel on a running engine: it sends
 * each call as an encoded message, waits for the reply through a QPromise and its QFuture, and
 * passes each incoming event to the handler registered for its playerId. setDefaultChannel stores
 * one process-wide channel and defaultChannel reads it. A player sends "create" before its first
 * call and "dispose" from its destructor only if "create" was sent.
 */
#include "plugins/audio_player.h"

#include <engine/engine.h>

#include <QHash>
#include <QPointer>
#include <QUuid>
#include <qcoro/qcorofuture.h>

#include <QFuture>
#include <QPromise>

namespace norvind::plugins {

namespace {

// A function-local static, so the slot exists on first use whatever the static initialization
// order; it stays empty until setDefaultChannel fills it.
std::shared_ptr<AudioChannel> &installed()
{
    static std::shared_ptr<AudioChannel> channel;
    return channel;
}

// Requests are {"method", "arguments"}; replies {"result"} or {"error", "message"}, in the engine's
// standard encoding, as the native plug-ins answer.
class EngineAudioChannel : public AudioChannel {
public:
    explicit EngineAudioChannel(engine::Engine *engine)
        : engine_(engine)
        , handlers_(std::make_shared<QHash<QString, EventHandler>>())
    {
        // The engine's handler holds only a weak pointer to the map, so an event that arrives
        // after this channel is destroyed finds no map and is dropped.
        std::weak_ptr<QHash<QString, EventHandler>> weak = handlers_;
        engine_->channels().setHandler(
            kAudioPlayerEventsChannel, [weak](const QByteArray &message, const engine::Reply &reply) {
                // Every event message is acknowledged with an empty reply first, including
                // undecodable ones and those for unknown players.
                reply.send(std::nullopt);
                const auto handlers = weak.lock();
                // An undecodable message gives an empty map, and so an empty playerId and an empty
                // event name.
                const QVariantMap event = engine::decodeMessage(message).value_or(QVariant()).toMap();
                if (!handlers)
                    return;
                const EventHandler handler
                    = handlers->value(event.value(QStringLiteral("playerId")).toString());
                if (handler)
                    handler(event.value(QStringLiteral("event")).toString(),
                        event.value(QStringLiteral("value")));
            });
    }

    QCoro::Task<QVariant> invoke(QString method, QVariantMap arguments) override
    {
        // engine_ is a QPointer, so it reads null once the engine object has been destroyed.
        if (!engine_)
            throw AudioPlayerException(
                QStringLiteral("unavailable"), QStringLiteral("the engine has stopped"));
        // The reply callback holds a shared copy of the promise, so the promise stays alive
        // however late the engine answers; this coroutine waits on its future.
        auto promise = std::make_shared<QPromise<QVariantMap>>();
        QFuture<QVariantMap> answer = promise->future();
        promise->start();
        engine_->sendMessage(kAudioPlayerChannel,
            engine::encodeMessage(QVariantMap {
                { QStringLiteral("method"), method }, { QStringLiteral("arguments"), arguments } }),
            [promise](std::optional<QByteArray> bytes) {
                QVariantMap reply;
                // No bytes means nothing answered on the channel; it becomes an "unavailable"
                // error reply so it is thrown by the same path below.
                if (!bytes)
                    reply = { { QStringLiteral("error"), QStringLiteral("unavailable") },
                        { QStringLiteral("message"), QStringLiteral("no audio plug-in") } };
                else
                    reply = engine::decodeMessage(*bytes).value_or(QVariant()).toMap();
                promise->addResult(reply);
                promise->finish();
            });
        const QVariantMap reply = co_await answer;
        // An "error" key wins over any result: {"error":"not-found","message":"no player"} throws
        // AudioPlayerException with code "not-found". Otherwise the "result" value is returned, an
        // invalid QVariant when the key is absent.
        if (reply.contains(QStringLiteral("error")))
            throw AudioPlayerException(reply.value(QStringLiteral("error")).toString(),
                reply.value(QStringLiteral("message")).toString());
        co_return reply.value(QStringLiteral("result"));
    }

    void setEventHandler(const QString &playerId, EventHandler handler) override
    {
        // An empty handler removes the player's entry instead of storing it, so later events for
        // that id find no handler.
        if (handler)
            handlers_->insert(playerId, handler);
        else
            handlers_->remove(playerId);
    }

private:
    QPointer<engine::Engine> engine_;
    std::shared_ptr<QHash<QString, EventHandler>> handlers_;
};

} // namespace

std::shared_ptr<AudioChannel> AudioChannel::defaultChannel()
{
    return installed();
}

void AudioChannel::setDefaultChannel(std::shared_ptr<AudioChannel> channel)
{
    installed() = std::move(channel);
}

std::shared_ptr<AudioChannel> makeEngineAudioChannel(engine::Engine *engine)
{
    return std::make_shared<EngineAudioChannel>(engine);
}

AudioPlayer::AudioPlayer(std::shared_ptr<AudioChannel> channel, QObject *parent)
    : QObject(parent)
    , channel_(std::move(channel))
    , id_(QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    // With no channel the player is inert: no handler is registered, every call throws
    // "unavailable" and the destructor does nothing.
    if (!channel_)
        return;
    // The handler checks a QPointer, so an event delivered after the player is destroyed is
    // ignored. Event names other than the four below are ignored too.
    QPointer<AudioPlayer> self = this;
    channel_->setEventHandler(id_, [self](const QString &event, const QVariant &value) {
        if (!self)
            return;
        if (event == QLatin1String("duration"))
            Q_EMIT self->durationChanged(value.toLongLong());
        else if (event == QLatin1String("position"))
            Q_EMIT self->positionChanged(value.toLongLong());
        else if (event == QLatin1String("completed"))
            Q_EMIT self->completed();
        else if (event == QLatin1String("error"))
            Q_EMIT self->errorOccurred(value.toString());
    });
}

AudioPlayer::~AudioPlayer()
{
    if (!channel_)
        return;
    // The handler is removed first so no event reaches a player being destroyed; "dispose" is sent
    // only if "create" was, and its task is not awaited.
    channel_->setEventHandler(id_, {});
    if (created_)
        channel_->invoke(QStringLiteral("dispose"), { { QStringLiteral("playerId"), id_ } });
}

QCoro::Task<QVariant> AudioPlayer::call(QString method, QVariantMap arguments)
{
    if (!channel_)
        throw AudioPlayerException(QStringLiteral("unavailable"), QStringLiteral("no audio plug-in"));
    const std::shared_ptr<AudioChannel> channel = channel_; // the player may go while waiting
    arguments.insert(QStringLiteral("playerId"), id_);
    // created_ is set before the await, so calls started while "create" is still pending do not
    // send it again.
    if (!created_) {
        created_ = true;
        auto creating = channel->invoke(QStringLiteral("create"), { { QStringLiteral("playerId"), id_ } });
        co_await creating;
    }
    auto calling = channel->invoke(method, arguments);
    co_return co_await calling;
}

QCoro::Task<> AudioPlayer::play(QString source, bool isLocal, qint64 positionMs)
{
    auto loading = call(QStringLiteral("setSourceUrl"),
        { { QStringLiteral("url"), source }, { QStringLiteral("isLocal"), isLocal } });
    co_await loading;
    // A zero or negative position skips the seek and plays from wherever loading left the player.
    if (positionMs > 0) {
        auto seeking = call(QStringLiteral("seek"), { { QStringLiteral("position"), positionMs } });
        co_await seeking;
    }
    auto resuming = call(QStringLiteral("resume"));
    co_await resuming;
}

QCoro::Task<> AudioPlayer::resume()
{
    auto calling = call(QStringLiteral("resume"));
    co_await calling;
}

QCoro::Task<> AudioPlayer::pause()
{
    auto calling = call(QStringLiteral("pause"));
    co_await calling;
}

QCoro::Task<> AudioPlayer::stop()
{
    auto calling = call(QStringLiteral("stop"));
    co_await calling;
}

QCoro::Task<> AudioPlayer::seek(qint64 positionMs)
{
    auto calling = call(QStringLiteral("seek"), { { QStringLiteral("position"), positionMs } });
    co_await calling;
}

QCoro::Task<> AudioPlayer::setReleaseMode(ReleaseMode mode)
{
    // Any mode other than Loop and Stop is sent as "release".
    const QString name = mode == ReleaseMode::Loop ? QStringLiteral("loop")
        : mode == ReleaseMode::Stop                ? QStringLiteral("stop")
                                                   : QStringLiteral("release");
    auto calling = call(QStringLiteral("setReleaseMode"), { { QStringLiteral("releaseMode"), name } });
    co_await calling;
}

} // namespace norvind::plugins
