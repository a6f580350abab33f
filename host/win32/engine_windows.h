// The engine functions the Windows host calls: the C interface that the engine library
// (platform/engine) offers on Windows, with the project description it is started with. The
// Windows sources are written and compile-checked against this header.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

extern "C" {

typedef struct NorvindViewControllerState *NorvindViewControllerRef;
typedef struct NorvindEngineState *NorvindEngineRef;
typedef struct NorvindViewState *NorvindViewRef;
typedef struct NorvindPluginRegistrarState *NorvindPluginRegistrarRef;

typedef struct {
    const wchar_t *assets_path;
    const wchar_t *icu_data_path;
    const wchar_t *app_library_path;
    const char *entrypoint; // null: the default entry point "main"
    int entrypoint_argc;
    const char **entrypoint_argv; // UTF-8
    int engine_switch_count;
    const char **engine_switches;
    int gpu_preference;
} NorvindProjectProperties;

// Starts the engine with a view of the given size and runs the application of the project; null
// when the engine could not start.
NorvindViewControllerRef NorvindViewControllerCreate(
    int width, int height, const NorvindProjectProperties *project);
// Stops the engine and destroys the view.
void NorvindViewControllerDestroy(NorvindViewControllerRef controller);
NorvindEngineRef NorvindViewControllerGetEngine(NorvindViewControllerRef controller);
NorvindViewRef NorvindViewControllerGetView(NorvindViewControllerRef controller);
void NorvindViewControllerForceRedraw(NorvindViewControllerRef controller);
// Offers a top-level window message to the engine; true (with *result set) when it handled it.
bool NorvindViewControllerHandleTopLevelWindowProc(NorvindViewControllerRef controller, HWND window,
    UINT message, WPARAM wparam, LPARAM lparam, LRESULT *result);
HWND NorvindViewGetHWND(NorvindViewRef view);

NorvindPluginRegistrarRef NorvindEngineGetPluginRegistrar(
    NorvindEngineRef engine, const char *plugin_identifier);
typedef void (*NorvindFrameCallback)(void *user_data);
// Called once, on the window's thread, when the engine has produced its next frame.
void NorvindEngineSetNextFrameCallback(
    NorvindEngineRef engine, NorvindFrameCallback callback, void *user_data);
void NorvindEngineReloadSystemFonts(NorvindEngineRef engine);
// The one-line reason when the application's start-up failed; empty when it has not failed.
const char *NorvindEngineGetStartupError(NorvindEngineRef engine);
typedef void (*NorvindStartupFailedCallback)(const char *line, void *user_data);
void NorvindEngineSetStartupFailedCallback(
    NorvindEngineRef engine, NorvindStartupFailedCallback callback, void *user_data);

// The DPI of a monitor (usable before any window exists).
UINT NorvindGetDpiForMonitor(HMONITOR monitor);
// Re-synchronises the engine library's output streams with the process's standard output and error.
void NorvindSyncOutputStreams();

} // extern "C"

namespace norvind::engine {

// The project description: the paths the engine derives from a project folder by its convention,
// the entry point and its arguments, and two settings passed through unchanged.
class WindowsProject {
public:
    explicit WindowsProject(const std::wstring &folder)
        : assets_path_(folder + L"\\bundle")
        , icu_data_path_(folder + L"\\icudtl.dat")
        , app_library_path_(folder + L"\\app.so")
    { }

    const std::wstring &assets_path() const { return assets_path_; }
    const std::wstring &icu_data_path() const { return icu_data_path_; }
    const std::wstring &app_library_path() const { return app_library_path_; }
    const std::string &entrypoint() const { return entrypoint_; }
    const std::vector<std::string> &entrypoint_arguments() const { return entrypoint_arguments_; }
    void set_entrypoint_arguments(std::vector<std::string> arguments)
    {
        entrypoint_arguments_ = std::move(arguments);
    }
    const std::vector<std::string> &engine_switches() const { return engine_switches_; }
    int gpu_preference() const { return gpu_preference_; }

private:
    std::wstring assets_path_;
    std::wstring icu_data_path_;
    std::wstring app_library_path_;
    std::string entrypoint_;
    std::vector<std::string> entrypoint_arguments_;
    std::vector<std::string> engine_switches_;
    int gpu_preference_ = 0;
};

} // namespace norvind::engine
