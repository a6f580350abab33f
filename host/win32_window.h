// Win32Window on this machine: the program's top-level window over the host's window layer. It
// registers the window class, creates the window scaled for the monitor's DPI, routes every message
// to a virtual handler, keeps one content window filling the client area and follows DPI and
// colour-scheme changes.
#pragma once

#include "platform/window_api.h"

#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWindow>

namespace norvind::host {

class Win32Window {
public:
    using WindowHandle = platform::WindowHandle;

    Win32Window();
    virtual ~Win32Window();
    Win32Window(const Win32Window &) = delete;
    Win32Window &operator=(const Win32Window &) = delete;

    // Creates the window (hidden); true when it exists and OnWindowCreated succeeded. Origin and
    // size are in unscaled pixels.
    bool OpenWindow(const QString &title, const QPoint &origin, const QSize &size);
    void CloseWindow();
    QRect ClientBounds() const;
    void EmbedContentWindow(WindowHandle content);
    void SetQuitWhenClosed(bool quitWhenClosed) { quitWhenClosed_ = quitWhenClosed; }
    // Shows the window in its normal state; returns whether it was visible before.
    bool ShowNormal();
    // Gives the window the program's icon.
    void ApplyProgramIcon();

    WindowHandle GetHandle() const { return window_; }
    WindowHandle GetContentWindow() const { return content_; }

    static platform::LResult WindowProcedure(
        WindowHandle window, unsigned message, platform::WParam wparam, platform::LParam lparam);
    // The class name every window of the program is created with.
    static const QString &ClassName();

protected:
    virtual platform::LResult HandleMessage(
        WindowHandle window, unsigned message, platform::WParam wparam, platform::LParam lparam);
    virtual bool OnWindowCreated();
    virtual void OnWindowDestroyed();

    static void ApplyTitleBarTheme(WindowHandle window);

private:
    // Destroys the window without calling OnWindowDestroyed.
    void ReleaseWindow();

    bool quitWhenClosed_ = false;
    WindowHandle window_ = nullptr;
    // Guarded: the content window's owner may delete it while this window lives.
    QPointer<QWindow> content_;
};

} // namespace norvind::host
