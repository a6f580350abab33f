// The main window over the Win32 API and the engine's C interface.
#include "host_window.h"

#include "native_plugins.h"

#include <cstdio>
#include <vector>

namespace {

NorvindViewControllerRef CreateViewController(
    int width, int height, const norvind::engine::WindowsProject &project)
{
    std::vector<const char *> arguments;
    for (const std::string &argument : project.entrypoint_arguments())
        arguments.push_back(argument.c_str());
    std::vector<const char *> switches;
    for (const std::string &engine_switch : project.engine_switches())
        switches.push_back(engine_switch.c_str());
    NorvindProjectProperties properties {};
    properties.assets_path = project.assets_path().c_str();
    properties.icu_data_path = project.icu_data_path().c_str();
    properties.app_library_path = project.app_library_path().c_str();
    properties.entrypoint = project.entrypoint().empty() ? nullptr : project.entrypoint().c_str();
    properties.entrypoint_argc = static_cast<int>(arguments.size());
    properties.entrypoint_argv = arguments.data();
    properties.engine_switch_count = static_cast<int>(switches.size());
    properties.engine_switches = switches.data();
    properties.gpu_preference = project.gpu_preference();
    return NorvindViewControllerCreate(width, height, &properties);
}

} // namespace

HostWindow::HostWindow(const norvind::engine::WindowsProject &project)
    : project_(project)
{ }

HostWindow::~HostWindow()
{
    CloseWindow();
}

bool HostWindow::OnWindowCreated()
{
    if (!Win32Window::OnWindowCreated())
        return false;

    const RECT frame = ClientBounds();
    NorvindViewControllerRef controller
        = CreateViewController(frame.right - frame.left, frame.bottom - frame.top, project_);
    if (view_controller_)
        NorvindViewControllerDestroy(view_controller_);
    view_controller_ = controller;
    if (!view_controller_)
        return false;
    NorvindEngineRef engine = NorvindViewControllerGetEngine(view_controller_);
    NorvindViewRef view = NorvindViewControllerGetView(view_controller_);
    if (!engine || !view)
        return false;
    // The application may have failed before anyone could listen.
    const char *startup_error = NorvindEngineGetStartupError(engine);
    if (startup_error && *startup_error) {
        OnStartupFailed(startup_error, this);
        return false;
    }
    NorvindEngineSetStartupFailedCallback(engine, &HostWindow::OnStartupFailed, this);

    RegisterNativePlugins(engine);
    EmbedContentWindow(NorvindViewGetHWND(view));

    NorvindEngineSetNextFrameCallback(engine, &HostWindow::OnFirstFrame, this);
    NorvindViewControllerForceRedraw(view_controller_);
    return true;
}

void HostWindow::OnWindowDestroyed()
{
    if (view_controller_) {
        NorvindViewControllerRef controller = view_controller_;
        view_controller_ = nullptr;
        NorvindViewControllerDestroy(controller);
    }
    Win32Window::OnWindowDestroyed();
}

LRESULT HostWindow::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept
{
    // The engine sees every message first.
    if (view_controller_) {
        LRESULT result = 0;
        if (NorvindViewControllerHandleTopLevelWindowProc(
                view_controller_, window, message, wparam, lparam, &result))
            return result;
    }

    if (message == WM_FONTCHANGE && view_controller_)
        NorvindEngineReloadSystemFonts(NorvindViewControllerGetEngine(view_controller_));

    return Win32Window::HandleMessage(window, message, wparam, lparam);
}

void HostWindow::OnFirstFrame(void *user_data)
{
    auto *self = static_cast<HostWindow *>(user_data);
    if (!self->startup_failed_)
        self->ShowNormal();
}

void HostWindow::OnStartupFailed(const char *line, void *user_data)
{
    auto *self = static_cast<HostWindow *>(user_data);
    if (self->startup_failed_)
        return;
    // Nothing is shown for a failed start: the reason goes to standard error and the loop ends.
    self->startup_failed_ = true;
    std::fprintf(stderr, "%s\n", line);
    std::fflush(stderr);
    ::PostQuitMessage(kStartupFailureExitCode);
}
