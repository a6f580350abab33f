// The poem player's logic against a fake audio plug-in: the cached file first, the link when the file
// cannot play, resume from the kept position, stop, completion, repeat, seek, one start at a time,
// "playing" only when something plays, the pause when the window leaves the foreground, and the
// error state and snack bar when there is no sound device or it fails while playing.
#include "poems/player/poem_player.h"

#include "support/fake_audio_channel.h"
#include "support/http_stub.h"
#include "support/repository_test_setup.h"
#include "support/wait_task.h"

#include <QTemporaryDir>
#include <QTest>

using namespace norvind;
using app::PoemPlayer;
using testing::FakeAudioChannel;
using testing::wait;
using State = PoemPlayer::PlayerState;

class PoemPlayerTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Rebuilt in init, so each test starts with a stub that has had no requests.
    std::unique_ptr<testing::HttpStub> server_;
    std::shared_ptr<FakeAudioChannel> channel_;
    std::unique_ptr<PoemPlayer> player_;

    QString link() const { return server_->origin().toString() + QStringLiteral("/poem.wav"); }
    // Where the cache keeps the file for link(); the tests compare loaded paths against it.
    QString cachePath() const { return cache().pathFor(link()); }
    // The stub stands for the storage: its addresses are the ones the cache accepts.
    app::RecordingCache cache() const
    {
        return app::RecordingCache(dir_.filePath(QStringLiteral("cache")),
            [server = server_.get()](const QUrl &link) { return server->serves(link); });
    }

private Q_SLOTS:
    void init()
    {
        // Removes any file cached by an earlier test, so every test begins with a download.
        QDir(dir_.path()).removeRecursively();
        server_ = std::make_unique<testing::HttpStub>();
        server_->reply(200, "RIFF");
        channel_ = std::make_shared<FakeAudioChannel>();
        player_ = std::make_unique<PoemPlayer>(channel_, cache());
        player_->setLink(link());
        // The title begins with "../", yet firstPlayCachesThenPlaysTheFile still expects the file
        // at cachePath(), which is derived from the link alone.
        player_->setTitle(QStringLiteral("../Дош"));
    }
    // The player is disposed on the old channel before init builds a new one.
    void cleanup() { player_.reset(); }

    void firstPlayCachesThenPlaysTheFile()
    {
        wait(player_->playTask());
        QCOMPARE(player_->playerState(), State::Playing);
        // The exact order of calls: the first play has no seek, since no position was kept.
        QCOMPARE(channel_->methods(), QStringList({ "create", "setSourceUrl", "resume" }));
        const QVariantMap load = channel_->argumentsOf(QStringLiteral("setSourceUrl")).first();
        QCOMPARE(load.value("url").toString(), cachePath());
        QVERIFY(load.value("isLocal").toBool());
    }

    // A link the cache does not accept is neither fetched nor streamed.
    void linkThatIsNotAcceptedIsNotPlayed()
    {
        // The stub does not serve this address, so the cache's check refuses it.
        player_->setLink(QStringLiteral("file:///etc/passwd"));
        wait(player_->playTask());
        QVERIFY(!channel_->methods().contains(QStringLiteral("setSourceUrl")));
        QCOMPARE(player_->playerState(), State::Stopped);
        QVERIFY(server_->requests().isEmpty());
    }

    void fileThatCannotPlayFallsBackToTheLink()
    {
        // The fake refuses the cached path, so the second load is the link itself, streamed rather
        // than local.
        channel_->failingSources << cachePath();
        wait(player_->playTask());
        const auto loads = channel_->argumentsOf(QStringLiteral("setSourceUrl"));
        QCOMPARE(loads.size(), 2);
        QCOMPARE(loads[1].value("url").toString(), link());
        QVERIFY(!loads[1].value("isLocal").toBool());
        QCOMPARE(player_->playerState(), State::Playing);
    }

    void nothingPlaysNothingShowsPlaying()
    {
        // Both sources fail, so nothing plays and the state must not say Playing.
        channel_->failingSources << cachePath() << link();
        wait(player_->playTask());
        QCOMPARE(player_->playerState(), State::Stopped);
        // The next press tries again.
        channel_->failingSources.clear();
        wait(player_->playTask());
        QCOMPARE(player_->playerState(), State::Playing);
    }

    // The link's own server is down: the recording comes from the storage's other server; when none
    // answers, the player says so and streams nothing.
    void aRecordingComesFromAnotherServer_data()
    {
        QTest::addColumn<bool>("otherAnswers");
        QTest::newRow("another server answers") << true;
        QTest::newRow("none answers") << false;
    }
    void aRecordingComesFromAnotherServer()
    {
        QFETCH(bool, otherAnswers);
        // The stub is destroyed before the lambda returns, so the origin it yields belongs to a
        // server that is no longer running.
        const auto deadOrigin = [] {
            testing::HttpStub gone;
            return gone.origin().toString();
        };
        const QString own = deadOrigin() + QStringLiteral("/poem.wav?token=t");
        const QUrl other(otherAnswers ? link() : deadOrigin() + QStringLiteral("/poem.wav?token=t"));
        // This cache accepts any address and offers `other` as the alternative server for every
        // link.
        const app::RecordingCache cache(
            dir_.filePath(QStringLiteral("cache")), [](const QUrl &) { return true; }, {},
            [other](const QUrl &) { return QList<QUrl> { other }; });
        testing::SnackBars snacks;
        PoemPlayer player(channel_, cache);
        player.setLink(own);
        wait(player.playTask());
        const auto loads = channel_->argumentsOf(QStringLiteral("setSourceUrl"));
        if (otherAnswers) {
            QCOMPARE(player.playerState(), State::Playing);
            QCOMPARE(loads.size(), 1);
            // The recording fetched from the other server is stored under the path for the link's
            // own address.
            QCOMPARE(loads[0].value("url").toString(), cache.pathFor(own));
            QVERIFY(snacks.shown.isEmpty());
        } else {
            QCOMPARE(player.playerState(), State::Stopped);
            // With no server answering, nothing is loaded at all, and the failure is shown as a
            // single error snack bar.
            QVERIFY(loads.isEmpty());
            QCOMPARE(snacks.shown.size(), 1);
            QCOMPARE(snacks.shown.first().first, QStringLiteral("error"));
        }
    }

    void noSoundDeviceStopsAndSaysSo()
    {
        testing::SnackBars snacks;
        channel_->noAudioDevice = true;
        wait(player_->playTask());
        QCOMPARE(player_->playerState(), State::Stopped);
        QVERIFY(!player_->errorText().isEmpty());
        // Streaming the link would meet the same missing device.
        QCOMPARE(channel_->argumentsOf(QStringLiteral("setSourceUrl")).size(), 1);
        QCOMPARE(snacks.shown.size(), 1);
        QCOMPARE(snacks.shown.first().first, QStringLiteral("error"));
        // A device that appears later plays, and the error goes.
        channel_->noAudioDevice = false;
        wait(player_->playTask());
        QCOMPARE(player_->playerState(), State::Playing);
        QVERIFY(player_->errorText().isEmpty());
    }

    void aDeviceFailingWhilePlayingStops()
    {
        wait(player_->playTask());
        QCOMPARE(player_->playerState(), State::Playing);
        testing::SnackBars snacks;
        // The fake's error event is handled without any wait. Its message becomes the error text,
        // and playback stops.
        channel_->send(QStringLiteral("error"), QStringLiteral("the device was lost"));
        QCOMPARE(player_->playerState(), State::Stopped);
        QCOMPARE(player_->errorText(), QStringLiteral("the device was lost"));
        QCOMPARE(snacks.shown.size(), 1);
    }

    void secondPressWhileStartingIsIgnored()
    {
        // holdLoads keeps the load pending until release, so the second play arrives while the
        // first is still starting.
        channel_->holdLoads = true;
        player_->play();
        QVERIFY(QTest::qWaitFor([&] { return channel_->methods().contains("setSourceUrl"); }, 5000));
        player_->play();
        channel_->release();
        QVERIFY(QTest::qWaitFor([&] { return player_->playerState() == State::Playing; }, 5000));
        QCOMPARE(channel_->argumentsOf(QStringLiteral("setSourceUrl")).size(), 1);
        // The second press started neither a load nor a download.
        QCOMPARE(server_->requests().size(), 1);
    }

    void pauseResumesWhereItWasAndStopStartsAgain()
    {
        wait(player_->playTask());
        channel_->send(QStringLiteral("duration"), qint64(205400));
        channel_->send(QStringLiteral("position"), qint64(70000));
        // 205400 ms is 3 min 25.4 s, shown as "0:03:25"; 70000 ms shows as "0:01:10".
        QCOMPARE(player_->rightText(), QStringLiteral("0:03:25"));
        QCOMPARE(player_->leftText(), QStringLiteral("0:01:10"));
        player_->pause();
        QVERIFY(QTest::qWaitFor([&] { return player_->playerState() == State::Paused; }, 5000));
        // Earlier calls are cleared, so the seek checked below can only come from the resume.
        channel_->calls.clear();
        wait(player_->playTask());
        QCOMPARE(
            channel_->argumentsOf(QStringLiteral("seek")).value(0).value("position").toLongLong(), 70000);
        player_->stop();
        QVERIFY(QTest::qWaitFor([&] { return player_->playerState() == State::Stopped; }, 5000));
        QCOMPARE(player_->position(), 0);
        channel_->calls.clear();
        wait(player_->playTask());
        // Stop resets the kept position to 0, so the next play starts without a seek.
        QVERIFY(channel_->argumentsOf(QStringLiteral("seek")).isEmpty());
    }

    void completionStopsAndNextPlayStartsFromTheBeginning()
    {
        wait(player_->playTask());
        channel_->send(QStringLiteral("duration"), qint64(3000));
        channel_->send(QStringLiteral("position"), qint64(2990));
        channel_->send(QStringLiteral("completed"));
        QCOMPARE(player_->playerState(), State::Stopped);
        // On completion the position is set to the duration, 3000, not to the last reported 2990.
        // The seek bar returns to 0.
        QCOMPARE(player_->position(), 3000);
        QCOMPARE(player_->seekValue(), 0.0);
        channel_->calls.clear();
        wait(player_->playTask());
        QVERIFY(channel_->argumentsOf(QStringLiteral("seek")).isEmpty());
    }

    void repeatAndSeek()
    {
        player_->seekTo(0.5);
        // With no duration known, a fraction cannot become a position, so no seek is sent.
        QVERIFY(channel_->argumentsOf(QStringLiteral("seek")).isEmpty()); // no duration yet
        player_->toggleRepeat();
        QVERIFY(QTest::qWaitFor([&] { return player_->repeat(); }, 5000));
        player_->toggleRepeat();
        QVERIFY(QTest::qWaitFor([&] { return !player_->repeat(); }, 5000));
        const auto modes = channel_->argumentsOf(QStringLiteral("setReleaseMode"));
        QCOMPARE(modes.size(), 2);
        QCOMPARE(modes[0].value("releaseMode").toString(), QStringLiteral("loop"));
        // Repeat on sets the release mode to "loop"; repeat off sets it to "release".
        QCOMPARE(modes[1].value("releaseMode").toString(), QStringLiteral("release"));
        channel_->send(QStringLiteral("duration"), qint64(180000));
        player_->seekTo(0.5);
        QVERIFY(
            QTest::qWaitFor([&] { return !channel_->argumentsOf(QStringLiteral("seek")).isEmpty(); }, 5000));
        // 0.5 of 180000 ms gives 90000.
        QCOMPARE(channel_->argumentsOf(QStringLiteral("seek")).first().value("position").toLongLong(), 90000);
    }

    void leavingTheForegroundPauses()
    {
        wait(player_->playTask());
        player_->setForeground(false);
        QVERIFY(QTest::qWaitFor([&] { return player_->playerState() == State::Paused; }, 5000));
        channel_->calls.clear();
        // Coming back to the foreground does not resume; the fake receives no calls at all.
        player_->setForeground(true);
        QTest::qWait(50);
        QCOMPARE(player_->playerState(), State::Paused);
        QVERIFY(channel_->calls.isEmpty());
    }

    void leavingThePageDisposesThePlayer()
    {
        wait(player_->playTask());
        player_.reset();
        // Destroying the player must send dispose to the channel as its last call.
        QCOMPARE(channel_->methods().last(), QStringLiteral("dispose"));
    }
};

QTEST_GUILESS_MAIN(PoemPlayerTest)
#include "poem_player_test.moc"
