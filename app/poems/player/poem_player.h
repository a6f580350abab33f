// What the poem's audio player shows and does: the recording comes from the cache (downloaded at
// the first play), else is streamed from its link; a link the cache does not accept is not played;
// play, pause, stop, seek and repeat go to the audio plug-in; the state shows "playing" only when
// something plays; playback pauses when the window is minimised or hidden. With no sound device, or
// one that fails while playing, or when no server of the recording answers, the player stops and
// says so (its error text and an error snack bar).
#pragma once

#include "poems/player/recording_cache.h"

#include <plugins/audio_player.h>

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace norvind::app {

class PoemPlayer : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString link READ link WRITE setLink NOTIFY linkChanged)
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged)
    Q_PROPERTY(PlayerState playerState READ playerState NOTIFY changed)
    Q_PROPERTY(bool repeat READ repeat NOTIFY changed)
    Q_PROPERTY(double seekValue READ seekValue NOTIFY changed)
    Q_PROPERTY(QString leftText READ leftText NOTIFY changed)
    Q_PROPERTY(QString rightText READ rightText NOTIFY changed)
    // Why the last play could not go on (no sound device, a device that failed); empty otherwise.
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    // False while the window is minimised or hidden.
    Q_PROPERTY(bool foreground READ foreground WRITE setForeground NOTIFY foregroundChanged)
public:
    enum class PlayerState { Stopped, Playing, Paused };
    Q_ENUM(PlayerState)

    explicit PoemPlayer(QObject *parent = nullptr);
    // Tests: a channel other than the engine's and a cache of their own.
    PoemPlayer(
        std::shared_ptr<plugins::AudioChannel> channel, RecordingCache cache, QObject *parent = nullptr);
    ~PoemPlayer() override;

    QString link() const { return link_; }
    void setLink(const QString &link);
    QString title() const { return title_; }
    void setTitle(const QString &title);
    PlayerState playerState() const { return state_; }
    bool repeat() const { return repeat_; }
    // Position over duration while 1 ms <= position < duration, else 0.
    double seekValue() const;
    QString leftText() const;
    QString rightText() const;
    QString errorText() const { return errorText_; }
    bool foreground() const { return foreground_; }
    void setForeground(bool foreground);
    qint64 duration() const { return duration_; }
    qint64 position() const { return position_; }

    // A press while a play is starting is ignored.
    Q_INVOKABLE void play();
    Q_INVOKABLE void pause();
    Q_INVOKABLE void stop();
    Q_INVOKABLE void toggleRepeat();
    // Does nothing while the duration is not known.
    Q_INVOKABLE void seekTo(double value);

    // The task behind play(), for tests.
    QCoro::Task<> playTask();

Q_SIGNALS:
    void linkChanged();
    void titleChanged();
    void changed();
    void foregroundChanged();

private:
    QCoro::Task<> pauseTask();
    QCoro::Task<> stopTask();
    QCoro::Task<> repeatTask();
    void setState(PlayerState state);
    // Playback cannot go on: stopped, with the reason shown.
    void fail(const QString &reason);

    std::unique_ptr<plugins::AudioPlayer> player_;
    RecordingCache cache_;
    QString link_;
    QString title_;
    QString errorText_;
    PlayerState state_ = PlayerState::Stopped;
    qint64 duration_ = -1; // -1: not known
    qint64 position_ = -1;
    bool repeat_ = false;
    bool starting_ = false;
    bool foreground_ = true;
};

} // namespace norvind::app
