// HostWindow on this machine: the main window, which starts the engine with the project, embeds the
// engine's view as its content, registers the native plug-ins and shows itself after the first frame.
#pragma once

#include "win32_window.h"

#include <engine/view_controller.h>

#include <memory>

namespace norvind::host {

class HostWindow : public Win32Window {
public:
    explicit HostWindow(const engine::ProjectDescription &project);
    ~HostWindow() override;

    engine::ViewController *controller() const { return controller_.get(); }
    // The one-line reason when the application's start-up failed; empty otherwise.
    const QString &startupFailure() const { return startupFailure_; }

    // The exit code when the application's start-up fails.
    static constexpr int kStartupFailureExitCode = 1;

protected:
    platform::LResult HandleMessage(
        WindowHandle window, unsigned message, platform::WParam wparam, platform::LParam lparam) override;
    bool OnWindowCreated() override;
    void OnWindowDestroyed() override;

private:
    void OnStartupFailed(const QString &line);

    engine::ProjectDescription project_;
    std::unique_ptr<engine::ViewController> controller_;
    QString startupFailure_;
};

} // namespace norvind::host
