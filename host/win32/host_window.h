// The program's main window: a Win32Window that starts the engine with the project, embeds the
// engine's view as its content, registers the native plug-ins and shows itself after the first frame.
#pragma once

#include "engine_windows.h"
#include "win32_window.h"

class HostWindow : public Win32Window {
public:
    explicit HostWindow(const norvind::engine::WindowsProject &project);
    ~HostWindow() override;

    // The exit code when the application's start-up fails.
    static constexpr int kStartupFailureExitCode = 1;

protected:
    LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept override;
    bool OnWindowCreated() override;
    void OnWindowDestroyed() override;

private:
    static void OnFirstFrame(void *user_data);
    static void OnStartupFailed(const char *line, void *user_data);

    norvind::engine::WindowsProject project_;
    NorvindViewControllerRef view_controller_ = nullptr;
    bool startup_failed_ = false;
};
