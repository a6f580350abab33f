// The registration of the native plug-ins with the engine: the alphabetical order of their registrar
// identifiers.
#include "native_plugins.h"

#include "plugin_registrations.h"

void RegisterNativePlugins(NorvindEngineRef engine)
{
    NorvindAppLinkPluginRegister(NorvindEngineGetPluginRegistrar(engine, "AppLinkPlugin"));
    NorvindAudioPlayerPluginRegister(NorvindEngineGetPluginRegistrar(engine, "AudioPlayerPlugin"));
    NorvindCloudFirestoreBridgeRegister(NorvindEngineGetPluginRegistrar(engine, "CloudFirestoreBridge"));
    NorvindConnectivityPluginRegister(NorvindEngineGetPluginRegistrar(engine, "ConnectivityPlugin"));
    NorvindFirebaseAuthBridgeRegister(NorvindEngineGetPluginRegistrar(engine, "FirebaseAuthBridge"));
    NorvindFirebaseCoreBridgeRegister(NorvindEngineGetPluginRegistrar(engine, "FirebaseCoreBridge"));
    NorvindFirebaseStorageBridgeRegister(NorvindEngineGetPluginRegistrar(engine, "FirebaseStorageBridge"));
    NorvindNativeWebViewPluginRegister(NorvindEngineGetPluginRegistrar(engine, "NativeWebViewPlugin"));
    NorvindPermissionPluginRegister(NorvindEngineGetPluginRegistrar(engine, "PermissionPlugin"));
    NorvindSharePluginRegister(NorvindEngineGetPluginRegistrar(engine, "SharePlugin"));
    NorvindUrlLauncherPluginRegister(NorvindEngineGetPluginRegistrar(engine, "UrlLauncherPlugin"));
}
