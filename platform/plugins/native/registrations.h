// The native plug-ins the host registers with the engine: each one's registrar identifier, channel
// and registration function. The identifiers sort in the order the host registers them.
#pragma once

#include "plugins/audio_player.h"

#include <QString>

namespace norvind::engine {
class PluginRegistrar;
}

namespace norvind::plugins::native {

namespace id {
inline const QString kDeepLinks = QStringLiteral("AppLinkPlugin");
inline const QString kAudioPlayback = QStringLiteral("AudioPlayerPlugin");
inline const QString kDocumentStoreBridge = QStringLiteral("CloudFirestoreBridge");
inline const QString kConnectivity = QStringLiteral("ConnectivityPlugin");
inline const QString kAuthBridge = QStringLiteral("FirebaseAuthBridge");
inline const QString kCoreBridge = QStringLiteral("FirebaseCoreBridge");
inline const QString kStorageBridge = QStringLiteral("FirebaseStorageBridge");
inline const QString kWebView = QStringLiteral("NativeWebViewPlugin");
inline const QString kPermissions = QStringLiteral("PermissionPlugin");
inline const QString kShare = QStringLiteral("SharePlugin");
inline const QString kUrlLauncher = QStringLiteral("UrlLauncherPlugin");
} // namespace id

namespace channel {
inline const QString kDeepLinks = QStringLiteral("norvind/deep_links");
// The application's client names them too.
inline const QString kAudioPlayback = plugins::kAudioPlayerChannel;
inline const QString kAudioEvents = plugins::kAudioPlayerEventsChannel;
inline const QString kDocumentStore = QStringLiteral("norvind/firebase_firestore");
inline const QString kConnectivity = QStringLiteral("norvind/connectivity");
inline const QString kConnectivityEvents = QStringLiteral("norvind/connectivity/events");
inline const QString kAuth = QStringLiteral("norvind/firebase_auth");
inline const QString kCore = QStringLiteral("norvind/firebase_core");
inline const QString kStorage = QStringLiteral("norvind/firebase_storage");
inline const QString kWebView = QStringLiteral("norvind/web_view");
inline const QString kPermissions = QStringLiteral("norvind/permissions");
inline const QString kShare = QStringLiteral("norvind/share");
inline const QString kUrlLauncher = QStringLiteral("norvind/url_launcher");
} // namespace channel

void registerDeepLinksPlugin(engine::PluginRegistrar *registrar);
void registerAudioPlaybackPlugin(engine::PluginRegistrar *registrar);
void registerDocumentStoreBridge(engine::PluginRegistrar *registrar);
void registerConnectivityPlugin(engine::PluginRegistrar *registrar);
void registerAuthBridge(engine::PluginRegistrar *registrar);
void registerCoreBridge(engine::PluginRegistrar *registrar);
void registerStorageBridge(engine::PluginRegistrar *registrar);
void registerWebViewPlugin(engine::PluginRegistrar *registrar);
void registerPermissionsPlugin(engine::PluginRegistrar *registrar);
void registerSharePlugin(engine::PluginRegistrar *registrar);
void registerUrlLauncherPlugin(engine::PluginRegistrar *registrar);

} // namespace norvind::plugins::native
