// The application's half of the audio playback plug-in: calls on its method channel and the events of
// its event channel, and an audio player made of them (a local-file or URL source played from a
// position, pause, seek, stop, loop or release mode; duration, position, completion and errors).
#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <stdexcept>

namespace norvind::engine {
class Engine;
}

namespace norvind::plugins {

inline const QString kAudioPlayerChannel = QStringLiteral("norvind/audio_player");
inline const QString kAudioPlayerEventsChannel = QStringLiteral("norvind/audio_player/events");

// A call the plug-in refused or could not carry out, with its error code ("load-failed",
// "not-found", "unavailable", ...).
class AudioPlayerException : public std::runtime_error {
public:
    AudioPlayerException(QString code, const QString &message)
        : std::runtime_error(message.toStdString())
        , code_(std::move(code))
    { }
    const QString &code() const { return code_; }

private:
    QString code_;
};

class AudioChannel {
public:
    using EventHandler = std::function<void(const QString &event, const QVariant &value)>;
    virtual ~AudioChannel() = default;
    // The method's result; throws AudioPlayerException when the plug-in answers with an error or
    // there is no plug-in.
    virtual QCoro::Task<QVariant> invoke(QString method, QVariantMap arguments) = 0;
    // The events of one player; an empty handler stops them.
    virtual void setEventHandler(const QString &playerId, EventHandler handler) = 0;

    // The channel players use by default: the engine's, once installed (tests install a fake).
    static std::shared_ptr<AudioChannel> defaultChannel();
    static void setDefaultChannel(std::shared_ptr<AudioChannel> channel);
};

// The plug-in's channels on a running engine.
std::shared_ptr<AudioChannel> makeEngineAudioChannel(engine::Engine *engine);

class AudioPlayer : public QObject {
    Q_OBJECT
public:
    enum class ReleaseMode { Release, Loop, Stop };

    explicit AudioPlayer(
        std::shared_ptr<AudioChannel> channel = AudioChannel::defaultChannel(), QObject *parent = nullptr);
    // Disposes of the plug-in's player.
    ~AudioPlayer() override;

    // Loads the source (answered once it is loaded or has failed: AudioPlayerException
    // "load-failed"), moves to the position and plays.
    QCoro::Task<> play(QString source, bool isLocal, qint64 positionMs = 0);
    QCoro::Task<> resume();
    QCoro::Task<> pause();
    QCoro::Task<> stop();
    QCoro::Task<> seek(qint64 positionMs);
    QCoro::Task<> setReleaseMode(ReleaseMode mode);

    QString playerId() const { return id_; }

Q_SIGNALS:
    void durationChanged(qint64 milliseconds);
    void positionChanged(qint64 milliseconds);
    void completed();
    void errorOccurred(const QString &message);

private:
    QCoro::Task<QVariant> call(QString method, QVariantMap arguments = {});

    std::shared_ptr<AudioChannel> channel_;
    QString id_;
    bool created_ = false;
};

} // namespace norvind::plugins
