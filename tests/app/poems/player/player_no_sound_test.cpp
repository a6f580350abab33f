// Pressing play on a computer with no sound device: the poem player over the real audio plug-in on a
// running engine, with no sound server to reach. The program keeps running; the player stops and
// reports the failure as its error state and an error snack bar.
#include "poems/player/poem_player.h"

#include "native_plugins.h"
#include "support/http_stub.h"
#include "support/repository_test_setup.h"
#include "support/wait_task.h"
#include "tone_wav.h"

#include <engine/engine.h>
#include <plugins/audio_player.h>

#include <QTemporaryDir>
#include <QTest>

using namespace norvind;
using app::PoemPlayer;
using State = PoemPlayer::PlayerState;

class PlayerNoSoundTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    std::unique_ptr<engine::Engine> engine_;
    testing::HttpStub server_;

private Q_SLOTS:
    void initTestCase()
    {
        // A sound server that is not there, and no starting of one: no output device at all.
        const QString runtime = dir_.filePath(QStringLiteral("pulse"));
        QDir().mkpath(runtime);
        qputenv("PULSE_SERVER", ("unix:" + runtime + "/none").toUtf8());
        qputenv("PULSE_RUNTIME_PATH", runtime.toUtf8());
        qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
        server_.setHandler([](const testing::HttpStub::Request &) {
            return testing::HttpStub::Reply { 200, testing::toneWav(1200), "audio/wav", {} };
        });
        engine_ = std::make_unique<engine::Engine>(engine::ProjectDescription {});
        QVERIFY(engine_->start(100, 100));
        host::RegisterNativePlugins(engine_.get());
        plugins::AudioChannel::setDefaultChannel(plugins::makeEngineAudioChannel(engine_.get()));
    }

    void cleanupTestCase()
    {
        plugins::AudioChannel::setDefaultChannel(nullptr);
        engine_.reset();
    }

    void playStopsAndSaysSo()
    {
        testing::SnackBars snacks;
        PoemPlayer player(plugins::AudioChannel::defaultChannel(),
            app::RecordingCache(dir_.filePath(QStringLiteral("cache")),
                [this](const QUrl &link) { return server_.serves(link); }));
        player.setLink(server_.origin().toString() + QStringLiteral("/poem.wav"));
        player.setTitle(QStringLiteral("Дош"));
        testing::wait(player.playTask());
        QCOMPARE(player.playerState(), State::Stopped);
        QVERIFY(!player.errorText().isEmpty());
        QCOMPARE(snacks.shown.size(), 1);
        QCOMPARE(snacks.shown.first().first, QStringLiteral("error"));
        // The program goes on: a second press says the same, and nothing has crashed meanwhile.
        QTest::qWait(500);
        testing::wait(player.playTask());
        QCOMPARE(player.playerState(), State::Stopped);
        QCOMPARE(snacks.shown.size(), 2);
    }
};

QTEST_MAIN(PlayerNoSoundTest)
#include "player_no_sound_test.moc"
