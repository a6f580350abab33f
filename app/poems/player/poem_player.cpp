#include "poems/player/poem_player.h"

#include "poems/poem_texts.h"
#include "utils/utils.h"

#include <toolkit/localization.h>

#include <QFile>
#include <QLoggingCategory>
#include <QPointer>
#include <cmath>

namespace norvind::app {

namespace {

Q_LOGGING_CATEGORY(lcPlayer, "norvind.app.poems.player")

// The plug-in's answer when the computer has no sound output device.
const QString kNoAudioDevice = QStringLiteral("no-audio-device");

} // namespace

PoemPlayer::PoemPlayer(QObject *parent)
    : PoemPlayer(plugins::AudioChannel::defaultChannel(), RecordingCache(), parent)
{ }

PoemPlayer::PoemPlayer(std::shared_ptr<plugins::AudioChannel> channel, RecordingCache cache, QObject *parent)
    : QObject(parent)
    , player_(std::make_unique<plugins::AudioPlayer>(std::move(channel)))
    , cache_(std::move(cache))
{
    connect(player_.get(), &plugins::AudioPlayer::durationChanged, this, [this](qint64 ms) {
        duration_ = ms;
        Q_EMIT changed();
    });
    connect(player_.get(), &plugins::AudioPlayer::positionChanged, this, [this](qint64 ms) {
        position_ = ms;
        Q_EMIT changed();
    });
    connect(player_.get(), &plugins::AudioPlayer::completed, this, [this] {
        if (repeat_)
            return; // looping: playback goes on from the start
        state_ = PlayerState::Stopped;
        position_ = duration_;
        Q_EMIT changed();
    });
    // A failure of a loaded recording (the device went away or failed while playing).
    connect(player_.get(), &plugins::AudioPlayer::errorOccurred, this, [this](const QString &message) {
        if (state_ != PlayerState::Stopped)
            fail(message);
    });
}

// The plug-in's player goes with this object, which ends the playback of its recording.
PoemPlayer::~PoemPlayer() = default;

void PoemPlayer::setLink(const QString &link)
{
    if (link == link_)
        return;
    link_ = link;
    Q_EMIT linkChanged();
}

void PoemPlayer::setTitle(const QString &title)
{
    if (title == title_)
        return;
    title_ = title;
    Q_EMIT titleChanged();
}

double PoemPlayer::seekValue() const
{
    if (duration_ < 0 || position_ < 1 || position_ >= duration_)
        return 0;
    return double(position_) / double(duration_);
}

QString PoemPlayer::leftText() const
{
    if (position_ >= 0)
        return poem_texts::durationText(position_);
    return poem_texts::durationText(duration_);
}

QString PoemPlayer::rightText() const
{
    return poem_texts::durationText(duration_);
}

void PoemPlayer::setForeground(bool foreground)
{
    if (foreground == foreground_)
        return;
    foreground_ = foreground;
    Q_EMIT foregroundChanged();
    // Coming back does not resume: the user presses play again.
    if (!foreground && state_ == PlayerState::Playing)
        pause();
}

void PoemPlayer::setState(PlayerState state)
{
    state_ = state;
    Q_EMIT changed();
}

void PoemPlayer::fail(const QString &reason)
{
    qCWarning(lcPlayer).noquote() << "The recording cannot be played:" << reason;
    errorText_ = reason;
    state_ = PlayerState::Stopped;
    Q_EMIT changed();
    Utils::showError(toolkit::tr(QStringLiteral("thereIsErrorPleaseTryLater")));
}

void PoemPlayer::play()
{
    playTask();
}

QCoro::Task<> PoemPlayer::playTask()
{
    // Neither fetched nor streamed: a link that is not a public https address or the storage's own.
    if (starting_ || link_.isEmpty() || !cache_.accepts(link_))
        co_return;
    starting_ = true;
    QPointer<PoemPlayer> self = this;
    auto ensuring = cache_.ensure(link_);
    const RecordingCache::Outcome outcome = co_await ensuring;
    if (!self)
        co_return;
    bool offlineShown = false;
    if (outcome.offline) {
        Utils::showNoInternetConnectionSnackbar();
        offlineShown = true;
    } else if (outcome.unanswered) {
        // No server of the recording answered (its own nor the storage's others): streaming it
        // would meet the same silence.
        starting_ = false;
        fail(QStringLiteral("no server of the recording answered"));
        co_return;
    }
    const qint64 start = seekValue() > 0 ? position_ : 0;
    bool playing = false;
    std::optional<QString> noDevice; // set when there is nothing to play on
    if (outcome.cached && QFile::exists(outcome.path)) {
        try {
            auto starting = player_->play(outcome.path, true, start);
            co_await starting;
            playing = true;
        } catch (const plugins::AudioPlayerException &e) {
            // A cache file that cannot be played: the link is tried below, unless no device plays.
            if (e.code() == kNoAudioDevice)
                noDevice = QString::fromUtf8(e.what());
        } catch (const std::exception &) {
            // Any other failure: the link is tried below.
        }
        if (!self)
            co_return;
    }
    if (!playing && !noDevice) {
        if (deviceIsOffline()) {
            if (!offlineShown)
                Utils::showNoInternetConnectionSnackbar();
        } else {
            try {
                auto streaming = player_->play(link_, false, start);
                co_await streaming;
                playing = true;
            } catch (const plugins::AudioPlayerException &e) {
                if (e.code() == kNoAudioDevice)
                    noDevice = QString::fromUtf8(e.what());
            } catch (const std::exception &) {
                // Nothing plays: the player stays as it was.
            }
            if (!self)
                co_return;
        }
    }
    starting_ = false;
    if (playing) {
        errorText_.clear();
        setState(PlayerState::Playing);
    } else if (noDevice) {
        fail(*noDevice);
    }
}

void PoemPlayer::pause()
{
    pauseTask();
}

QCoro::Task<> PoemPlayer::pauseTask()
{
    QPointer<PoemPlayer> self = this;
    try {
        auto pausing = player_->pause();
        co_await pausing;
    } catch (const std::exception &) {
        co_return;
    }
    if (self)
        self->setState(PlayerState::Paused);
}

void PoemPlayer::stop()
{
    stopTask();
}

QCoro::Task<> PoemPlayer::stopTask()
{
    QPointer<PoemPlayer> self = this;
    try {
        auto stopping = player_->stop();
        co_await stopping;
    } catch (const std::exception &) {
        co_return;
    }
    if (!self)
        co_return;
    position_ = 0;
    setState(PlayerState::Stopped);
}

void PoemPlayer::toggleRepeat()
{
    repeatTask();
}

QCoro::Task<> PoemPlayer::repeatTask()
{
    QPointer<PoemPlayer> self = this;
    const auto mode
        = repeat_ ? plugins::AudioPlayer::ReleaseMode::Release : plugins::AudioPlayer::ReleaseMode::Loop;
    try {
        auto setting = player_->setReleaseMode(mode);
        co_await setting;
    } catch (const std::exception &) {
        co_return;
    }
    if (!self)
        co_return;
    repeat_ = !repeat_;
    Q_EMIT changed();
}

void PoemPlayer::seekTo(double value)
{
    if (duration_ < 0)
        return;
    player_->seek(std::llround(value * double(duration_)));
}

} // namespace norvind::app
