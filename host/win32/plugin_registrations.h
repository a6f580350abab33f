// The registration functions the native plug-in libraries (platform/plugins/native) export on
// Windows, and their registrar identifiers.
#pragma once

#include "engine_windows.h"

extern "C" {
void NorvindAppLinkPluginRegister(NorvindPluginRegistrarRef registrar);
void NorvindAudioPlayerPluginRegister(NorvindPluginRegistrarRef registrar);
void NorvindCloudFirestoreBridgeRegister(NorvindPluginRegistrarRef registrar);
void NorvindConnectivityPluginRegister(NorvindPluginRegistrarRef registrar);
void NorvindFirebaseAuthBridgeRegister(NorvindPluginRegistrarRef registrar);
void NorvindFirebaseCoreBridgeRegister(NorvindPluginRegistrarRef registrar);
void NorvindFirebaseStorageBridgeRegister(NorvindPluginRegistrarRef registrar);
void NorvindNativeWebViewPluginRegister(NorvindPluginRegistrarRef registrar);
void NorvindPermissionPluginRegister(NorvindPluginRegistrarRef registrar);
void NorvindSharePluginRegister(NorvindPluginRegistrarRef registrar);
void NorvindUrlLauncherPluginRegister(NorvindPluginRegistrarRef registrar);
}
