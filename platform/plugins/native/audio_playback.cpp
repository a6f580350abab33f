// The audio playback plug-in: its players (plugins/native/audio_players.h) are made in
// libnorvind_multimedia, loaded with the channel's first call rather than at start.
#include "plugins/multimedia.h"
#include "plugins/native/audio_players.h"
#include "plugins/native/method_channel.h"
#include "plugins/native/registrations.h"

#include <QPointer>
#include <memory>

namespace norvind::plugins::native {

void registerAudioPlaybackPlugin(engine::PluginRegistrar *registrar)
{
    if (!qEnvironmentVariableIsSet("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    struct Players {
        bool tried = false;
        QString unavailable; // why the library could not be loaded
        QPointer<AudioPlayers> players;
    };
    auto state = std::make_shared<Players>();
    engine::Engine *engine = registrar->engine();
    setMethodHandler(registrar, channel::kAudioPlayback,
        [engine, state](const MethodCall &call, const engine::Reply &reply) {
            if (!state->tried) {
                state->tried = true;
                const auto create = reinterpret_cast<AudioPlayers *(*)(engine::Engine *)>(
                    multimedia::resolve(multimedia::kCreateAudioPlayers, &state->unavailable));
                if (create)
                    state->players = create(engine);
            }
            if (state->players)
                state->players->handle(call, reply);
            else if (!state->unavailable.isEmpty())
                reply.send(errorReply(QStringLiteral("unavailable"),
                    QStringLiteral("audio playback cannot be loaded: %1").arg(state->unavailable)));
            else
                reply.send(
                    errorReply(QStringLiteral("unavailable"), QStringLiteral("the engine has stopped")));
        });
}

} // namespace norvind::plugins::native
