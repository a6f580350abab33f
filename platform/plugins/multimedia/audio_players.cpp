// Audio playback on Qt Multimedia (its FFmpeg backend): players by id, each with a local-file or URL
// source, play from a position, pause, seek, stop, loop or release mode and volume; duration,
// position, completion and errors go out on the events channel. A source is answered once it has
// loaded or failed, so the caller knows whether it can play. All players share the process's one
// audio output device; with none, a source is refused ("no-audio-device") rather than handed to the
// backend. The playback plug-in (native/audio_playback.cpp) makes them on its first call.
#include "plugins/native/audio_players.h"
#include "plugins/native/method_channel.h"
#include "plugins/native/registrations.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QFile>
#include <QLibraryInfo>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QPointer>
#include <QSignalBlocker>
#include <QUrl>
#include <QVariantMap>
#include <map>
#include <memory>
#include <optional>

namespace norvind::plugins::native {

namespace {

struct Player {
    std::unique_ptr<QAudioOutput> output = std::make_unique<QAudioOutput>();
    std::unique_ptr<QMediaPlayer> media = std::make_unique<QMediaPlayer>();
    bool releaseWhenDone = true; // "release" mode: the source is let go once playback completes
    std::optional<engine::Reply> pendingLoad; // the source being loaded, answered when it settles
};

// The backend the players use unless the environment names another: FFmpeg's decodes the common
// recording formats itself and plays through the system's sound server.
bool usesGStreamer()
{
    return qEnvironmentVariable("QT_MEDIA_BACKEND") == QLatin1String("gstreamer");
}

// Qt 6.4's GStreamer backend crashes creating a player when GStreamer's playback elements are
// missing; without them playback is reported unavailable instead.
bool playbackElementsPresent()
{
    if (!usesGStreamer())
        return true;
#ifdef Q_OS_LINUX
    static const bool present = [] {
        QStringList folders;
        for (const char *variable : { "GST_PLUGIN_SYSTEM_PATH_1_0", "GST_PLUGIN_SYSTEM_PATH",
                 "GST_PLUGIN_PATH_1_0", "GST_PLUGIN_PATH" })
            folders += QString::fromLocal8Bit(qgetenv(variable)).split(QLatin1Char(':'), Qt::SkipEmptyParts);
        folders << QLibraryInfo::path(QLibraryInfo::LibrariesPath) + QStringLiteral("/gstreamer-1.0");
        for (const QString &folder : folders)
            if (QFile::exists(folder + QStringLiteral("/libgstplayback.so")))
                return true;
        return false;
    }();
    return present;
#else
    return true;
#endif
}

// Qt 6.4's FFmpeg backend crashes in its audio thread when it plays with no output device (no sound
// server running, no sound card): playback is refused before the backend is reached.
bool audioOutputPresent()
{
    return !QMediaDevices::defaultAudioOutput().isNull();
}

QByteArray noAudioDeviceReply()
{
    return errorReply(QStringLiteral("no-audio-device"), QStringLiteral("there is no sound output device"));
}

class MultimediaAudioPlayers : public AudioPlayers {
public:
    explicit MultimediaAudioPlayers(engine::Engine *engine)
        : AudioPlayers(engine)
        , engine_(engine)
    { }

    void handle(const MethodCall &call, const engine::Reply &reply) override
    {
        const QString id = call.argument(QStringLiteral("playerId")).toString();
        if (id.isEmpty()) {
            reply.send(errorReply(QStringLiteral("invalid-argument"), QStringLiteral("playerId is missing")));
            return;
        }
        if (call.method == QLatin1String("create")) {
            if (!playbackElementsPresent()) {
                reply.send(errorReply(QStringLiteral("unavailable"),
                    QStringLiteral("audio playback needs GStreamer's playback elements")));
                return;
            }
            create(id);
            reply.send(successReply());
            return;
        }
        const auto it = players_.find(id);
        if (it == players_.end()) {
            reply.send(errorReply(QStringLiteral("not-found"), QStringLiteral("no player \"%1\"").arg(id)));
            return;
        }
        QMediaPlayer *media = it->second->media.get();
        const QString &m = call.method;
        if ((m == QLatin1String("setSourceUrl") || m == QLatin1String("resume")) && !audioOutputPresent()) {
            reply.send(noAudioDeviceReply());
            return;
        }
        if (m == QLatin1String("setSourceUrl")) {
            const QString source = call.argument(QStringLiteral("url")).toString();
            const bool local = call.argument(QStringLiteral("isLocal")).toBool();
            load(*it->second, local ? QUrl::fromLocalFile(source) : QUrl(source), reply);
            return;
        } else if (m == QLatin1String("resume")) {
            media->play();
        } else if (m == QLatin1String("pause")) {
            media->pause();
        } else if (m == QLatin1String("stop")) {
            media->stop();
        } else if (m == QLatin1String("release")) {
            media->stop();
            media->setSource(QUrl());
        } else if (m == QLatin1String("seek")) {
            media->setPosition(call.argument(QStringLiteral("position")).toLongLong());
        } else if (m == QLatin1String("setReleaseMode")) {
            const QString mode = call.argument(QStringLiteral("releaseMode")).toString();
            if (mode != QLatin1String("loop") && mode != QLatin1String("release")
                && mode != QLatin1String("stop")) {
                reply.send(errorReply(QStringLiteral("invalid-argument"),
                    QStringLiteral("unknown release mode \"%1\"").arg(mode)));
                return;
            }
            media->setLoops(mode == QLatin1String("loop") ? QMediaPlayer::Infinite : QMediaPlayer::Once);
            it->second->releaseWhenDone = mode == QLatin1String("release");
        } else if (m == QLatin1String("setVolume")) {
            it->second->output->setVolume(float(call.argument(QStringLiteral("volume")).toDouble()));
        } else if (m == QLatin1String("getDuration")) {
            reply.send(successReply(media->duration() > 0 ? QVariant(media->duration()) : QVariant()));
            return;
        } else if (m == QLatin1String("getCurrentPosition")) {
            reply.send(successReply(media->position()));
            return;
        } else if (m == QLatin1String("dispose")) {
            settleLoad(*it->second, errorReply(QStringLiteral("load-failed"), QStringLiteral("disposed")));
            players_.erase(it);
        } else {
            reply.send(unimplementedReply(call));
            return;
        }
        reply.send(successReply());
    }

private:
    // Answers once the media has loaded, or with "load-failed" once the player reports an error
    // (its status alone does not tell a failure apart from a slow load).
    static void load(Player &player, const QUrl &url, const engine::Reply &reply)
    {
        if (player.pendingLoad)
            player.pendingLoad->send(errorReply(QStringLiteral("load-failed"), QStringLiteral("replaced")));
        QMediaPlayer *media = player.media.get();
        const auto status = media->mediaStatus();
        if (media->source() == url && !url.isEmpty() && status != QMediaPlayer::NoMedia
            && status != QMediaPlayer::LoadingMedia && status != QMediaPlayer::InvalidMedia
            && media->error() == QMediaPlayer::NoError) {
            reply.send(successReply()); // already loaded: setting it again would change nothing
            return;
        }
        player.pendingLoad = reply;
        media->setSource(url);
    }

    static void settleLoad(Player &player, const QByteArray &answer)
    {
        if (!player.pendingLoad)
            return;
        const engine::Reply reply = *player.pendingLoad;
        player.pendingLoad.reset();
        reply.send(answer);
    }

    void create(const QString &id)
    {
        if (players_.count(id))
            return;
        auto player = std::make_unique<Player>();
        QMediaPlayer *media = player->media.get();
        Player *raw = player.get();
        media->setAudioOutput(player->output.get());
        connect(media, &QMediaPlayer::durationChanged, this,
            [this, id](qint64 ms) { notify(id, QStringLiteral("duration"), ms); });
        connect(media, &QMediaPlayer::positionChanged, this,
            [this, id](qint64 ms) { notify(id, QStringLiteral("position"), ms); });
        connect(media, &QMediaPlayer::mediaStatusChanged, this,
            [this, id, raw, media](QMediaPlayer::MediaStatus s) {
                if (s == QMediaPlayer::LoadedMedia || s == QMediaPlayer::BufferedMedia)
                    settleLoad(*raw, successReply());
                if (s != QMediaPlayer::EndOfMedia)
                    return;
                notify(id, QStringLiteral("completed"), QVariant());
                if (raw->releaseWhenDone) {
                    // Letting the source go is no news for the application (no position 0 after the end).
                    const QSignalBlocker quiet(media);
                    media->setSource(QUrl());
                }
            });
        connect(media, &QMediaPlayer::errorOccurred, this,
            [this, id, raw](QMediaPlayer::Error error, const QString &text) {
                if (error == QMediaPlayer::NoError)
                    return;
                settleLoad(*raw, errorReply(QStringLiteral("load-failed"), text));
                notify(id, QStringLiteral("error"), text);
            });
        players_.emplace(id, std::move(player));
    }

    // Not "event": that name belongs to QObject::event, which it would hide.
    void notify(const QString &id, const QString &name, const QVariant &value)
    {
        sendEvent(engine_, channel::kAudioEvents,
            QVariantMap { { QStringLiteral("playerId"), id }, { QStringLiteral("event"), name },
                { QStringLiteral("value"), value } });
    }

    engine::Engine *engine_;
    std::map<QString, std::unique_ptr<Player>> players_;
};

} // namespace

} // namespace norvind::plugins::native

extern "C" Q_DECL_EXPORT norvind::plugins::native::AudioPlayers *norvind_multimedia_create_audio_players(
    norvind::engine::Engine *engine)
{
    return new norvind::plugins::native::MultimediaAudioPlayers(engine);
}
