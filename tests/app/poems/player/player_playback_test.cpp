// Real playback: the poem player over the audio plug-in on a running engine (Qt Multimedia's FFmpeg
// backend), playing generated WAV recordings from a loopback server into a PulseAudio null sink that
// this test starts and stops.
#include "poems/player/poem_player.h"

#include "native_plugins.h"
#include "support/http_stub.h"
#include "support/wait_task.h"
#include "tone_wav.h"

#include <engine/engine.h>
#include <plugins/audio_player.h>

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace norvind;
using app::PoemPlayer;
using State = PoemPlayer::PlayerState;

// Starts its own PulseAudio server with a null sink, so sound plays without a real device and is
// discarded. The engine and the audio channel are shared by both tests.
class PlayerPlaybackTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // The sound server's process. It is stopped in cleanupTestCase.
    QProcess sound_;
    std::unique_ptr<engine::Engine> engine_;
    testing::HttpStub server_;

    // Every player shares one cache directory under dir_. The handler serves a 4000 ms tone for
    // names containing "long" and 1200 ms otherwise.
    std::unique_ptr<PoemPlayer> playerFor(const QString &name)
    {
        auto player = std::make_unique<PoemPlayer>(plugins::AudioChannel::defaultChannel(),
            app::RecordingCache(dir_.filePath(QStringLiteral("cache")),
                [this](const QUrl &link) { return server_.serves(link); }));
        player->setLink(server_.origin().toString() + QLatin1Char('/') + name);
        player->setTitle(QStringLiteral("Дош"));
        return player;
    }

private Q_SLOTS:
    void initTestCase()
    {
        const QString pulseaudio = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
        QVERIFY2(!pulseaudio.isEmpty(), "pulseaudio is installed by tools/setup.sh");
        const QString runtime = dir_.filePath(QStringLiteral("pulse"));
        QDir().mkpath(runtime);
        // The server's socket is kept inside the temporary directory, so no other sound server is
        // reached.
        const QString socket = runtime + QStringLiteral("/native");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // HOME and both runtime paths point into the temporary directory, so the server reads and
        // writes nothing outside it.
        env.insert(QStringLiteral("HOME"), runtime);
        env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), runtime);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        sound_.setProcessEnvironment(env);
        // -n skips the default configuration. Without daemonizing, QProcess owns the server, so
        // terminate stops it. An idle time of -1 keeps it alive between tests. The socket allows
        // anonymous clients.
        sound_.start(pulseaudio,
            { QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                QStringLiteral("--use-pid-file=no"),
                QStringLiteral("--load=module-null-sink sink_name=norvind_test"),
                QStringLiteral("--load=module-native-protocol-unix socket=%1 auth-anonymous=1")
                    .arg(socket) });
        QVERIFY(sound_.waitForStarted());
        // The server is ready only once the socket file exists. Pointing clients at it earlier
        // could fail the first connection.
        QVERIFY(QTest::qWaitFor([&] { return QFile::exists(socket); }, 10000));
        // Set in this process before the engine starts, so the audio back end connects to the test
        // server.
        qputenv("PULSE_SERVER", ("unix:" + socket).toUtf8());

        server_.setHandler([](const testing::HttpStub::Request &r) {
            const int ms = r.url.path().contains(QLatin1String("long")) ? 4000 : 1200;
            return testing::HttpStub::Reply { 200, testing::toneWav(ms), "audio/wav", {} };
        });
        engine_ = std::make_unique<engine::Engine>(engine::ProjectDescription {});
        QVERIFY(engine_->start(100, 100));
        host::RegisterNativePlugins(engine_.get());
        // playerFor picks this channel up through defaultChannel().
        plugins::AudioChannel::setDefaultChannel(plugins::makeEngineAudioChannel(engine_.get()));
    }

    void cleanupTestCase()
    {
        // The channel is made from the engine's pointer, so it is cleared before the engine goes.
        // The sound server is stopped last.
        plugins::AudioChannel::setDefaultChannel(nullptr);
        engine_.reset();
        sound_.terminate();
        sound_.waitForFinished(5000);
    }

    void playsToTheEnd()
    {
        auto player = playerFor(QStringLiteral("short.wav"));
        testing::wait(player->playTask());
        // playTask finishes once playback has started, not when it ends.
        QCOMPARE(player->playerState(), State::Playing);
        QVERIFY(QTest::qWaitFor([&] { return player->playerState() == State::Stopped; }, 15000));
        // A 1200 ms tone, allowed 100 ms either way for the decoder's measure.
        QVERIFY(player->duration() >= 1100 && player->duration() <= 1300);
        // At the end, the reported position is set to the full duration.
        QCOMPARE(player->position(), player->duration());
    }

    void pauseKeepsThePositionAndPlayResumesThere()
    {
        auto player = playerFor(QStringLiteral("long.wav"));
        testing::wait(player->playTask());
        QVERIFY(QTest::qWaitFor([&] { return player->position() >= 800; }, 15000));
        player->pause();
        QVERIFY(QTest::qWaitFor([&] { return player->playerState() == State::Paused; }, 5000));
        // Lets any position update already under way arrive before the kept value is read.
        QTest::qWait(300);
        const qint64 kept = player->position();
        QTest::qWait(300);
        QCOMPARE(player->position(), kept); // paused: no progress
        QList<qint64> after;
        // Records every position reported after the resume. Each must be near the kept one, not
        // back at the start.
        connect(player.get(), &PoemPlayer::changed, this, [&] { after << player->position(); });
        testing::wait(player->playTask());
        QVERIFY(QTest::qWaitFor([&] { return player->position() > kept + 200; }, 10000));
        for (qint64 p : after)
            QVERIFY2(p >= kept - 150, qPrintable(QStringLiteral("%1 after %2").arg(p).arg(kept)));
    }
};

QTEST_MAIN(PlayerPlaybackTest)
#include "player_playback_test.moc"
