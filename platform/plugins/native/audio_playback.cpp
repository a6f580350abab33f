// Audio playback on Qt Multimedia: players by id, each with a local-file or URL source, play from a
// position, pause, seek, stop, loop or release mode and volume; duration, position, completion and
// errors go out on the events channel. All players share the process's one audio output device.
#include "plugins/native/method_channel.h"
#include "plugins/native/registrations.h"

#include <QAudioOutput>
#include <QFile>
#include <QLibraryInfo>
#include <QMediaPlayer>
#include <QPointer>
#include <QUrl>
#include <QVariantMap>
#include <map>
#include <memory>

namespace norvind::plugins::native {

namespace {

struct Player {
    std::unique_ptr<QAudioOutput> output = std::make_unique<QAudioOutput>();
    std::unique_ptr<QMediaPlayer> media = std::make_unique<QMediaPlayer>();
    bool releaseWhenDone = true; // "release" mode: the source is let go once playback completes
};

// Qt 6.4's GStreamer backend crashes creating a player when GStreamer's playback elements are
// missing; without them playback is reported unavailable instead.
bool playbackElementsPresent()
{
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

// Lives as long as the engine: its players go with it.
class AudioPlayers : public QObject {
public:
    explicit AudioPlayers(engine::Engine *engine)
        : QObject(engine)
        , engine_(engine)
    { }

    void handle(const MethodCall &call, const engine::Reply &reply)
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
        if (m == QLatin1String("setSourceUrl")) {
            const QString source = call.argument(QStringLiteral("url")).toString();
            const bool local = call.argument(QStringLiteral("isLocal")).toBool();
            media->setSource(local ? QUrl::fromLocalFile(source) : QUrl(source));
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
            players_.erase(it);
        } else {
            reply.send(unimplementedReply(call));
            return;
        }
        reply.send(successReply());
    }

private:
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
                if (s != QMediaPlayer::EndOfMedia)
                    return;
                notify(id, QStringLiteral("completed"), QVariant());
                if (raw->releaseWhenDone)
                    media->setSource(QUrl());
            });
        connect(
            media, &QMediaPlayer::errorOccurred, this, [this, id](QMediaPlayer::Error, const QString &text) {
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

void registerAudioPlaybackPlugin(engine::PluginRegistrar *registrar)
{
    QPointer<AudioPlayers> players = new AudioPlayers(registrar->engine());
    setMethodHandler(
        registrar, channel::kAudioPlayback, [players](const MethodCall &call, const engine::Reply &reply) {
            if (players)
                players->handle(call, reply);
            else
                reply.send(
                    errorReply(QStringLiteral("unavailable"), QStringLiteral("the engine has stopped")));
        });
}

} // namespace norvind::plugins::native
