// Qt Multimedia is reached through a library of ours, libnorvind_multimedia (plugins/multimedia/),
// loaded the first time audio is played or a camera is listed: linked into the program, Qt
// Multimedia would load the sound server's and the codecs' libraries (some twenty-five) at every
// start, and each of them slows every later library load. Its entry points are C functions looked
// up by name.
#pragma once

#include <QString>

namespace norvind::plugins::multimedia {

// `CameraPlatform *()`: a new camera platform on Qt Multimedia, owned by the caller.
inline constexpr const char *kCreateCameraPlatform = "norvind_multimedia_create_camera_platform";
// `native::AudioPlayers *(engine::Engine *)`: the audio players, owned by the engine.
inline constexpr const char *kCreateAudioPlayers = "norvind_multimedia_create_audio_players";

// The library's function of that name, loading the library on first use; null, with the reason in
// *error, when the library or the function cannot be had.
void *resolve(const char *symbol, QString *error = nullptr);

} // namespace norvind::plugins::multimedia
