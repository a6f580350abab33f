// HostWindow on this machine.
#include "host_window.h"

#include "native_plugins.h"

#include <engine/engine.h>

#include <cstdio>

namespace norvind::host {

namespace p = platform;

HostWindow::HostWindow(const engine::ProjectDescription &project)
    : project_(project)
{
    // Qt Quick starts loading now, while the native window and its icon are made.
    engine::Engine::prepare(project_);
}

HostWindow::~HostWindow()
{
    CloseWindow();
}

bool HostWindow::OnWindowCreated()
{
    if (!Win32Window::OnWindowCreated())
        return false;
    const QRect frame = ClientBounds();
    controller_ = std::make_unique<engine::ViewController>(frame.width(), frame.height(), project_);
    engine::Engine *engine = controller_->engine();
    if (!engine || !controller_->view())
        return false;
    // The application may have failed before anyone could listen.
    if (!engine->startupError().isEmpty()) {
        OnStartupFailed(engine->startupError());
        return false;
    }
    QObject::connect(engine, &engine::Engine::startupFailed, engine,
        [this](const QString &line) { OnStartupFailed(line); });
    RegisterNativePlugins(engine);
    EmbedContentWindow(controller_->view());
    engine->setNextFrameCallback([this] { ShowNormal(); });
    // The icon (an SVG, read through an image plug-in) waits for the first frame, which it would
    // delay by a few milliseconds; the window is only shown with its first frame anyway.
    QObject::connect(
        engine, &engine::Engine::firstFramePresented, engine, [this] { ApplyProgramIcon(); },
        Qt::SingleShotConnection);
    controller_->forceRedraw();
    return true;
}

p::LResult HostWindow::HandleMessage(
    WindowHandle window, unsigned message, p::WParam wparam, p::LParam lparam)
{
    if (controller_) {
        if (const auto result = controller_->handleTopLevelWindowProc({ message, wparam, lparam }))
            return *result;
    }
    if (message == p::msg::kFontChange && controller_)
        controller_->engine()->reloadSystemFonts();
    return Win32Window::HandleMessage(window, message, wparam, lparam);
}

void HostWindow::OnWindowDestroyed()
{
    if (controller_) {
        auto controller = std::move(controller_);
        controller_.reset();
        controller.reset();
    }
}

void HostWindow::OnStartupFailed(const QString &line)
{
    if (!startupFailure_.isEmpty())
        return;
    startupFailure_ = line.simplified();
    // Nothing is shown for a failed start: the reason goes to standard error and the loop ends.
    if (controller_ && controller_->engine())
        controller_->engine()->setNextFrameCallback(nullptr);
    std::fprintf(stderr, "%s\n", startupFailure_.toUtf8().constData());
    std::fflush(stderr);
    p::postQuitMessage(kStartupFailureExitCode);
}

} // namespace norvind::host
