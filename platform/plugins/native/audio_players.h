// The audio players behind the audio playback channel. They are built on Qt Multimedia in
// libnorvind_multimedia (plugins/multimedia.h), which the plug-in loads with the channel's first call.
#pragma once

#include "plugins/native/method_channel.h"

#include <QObject>

namespace norvind::plugins::native {

// Lives as long as the engine, its parent: its players go with it.
class AudioPlayers : public QObject {
public:
    using QObject::QObject;
    // Answers one method call of the playback channel.
    virtual void handle(const MethodCall &call, const engine::Reply &reply) = 0;
};

} // namespace norvind::plugins::native
