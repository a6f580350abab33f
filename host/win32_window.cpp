// Win32Window on this machine, over the host's window layer.
#include "win32_window.h"

#include <QFile>

namespace norvind::host {

namespace {

namespace p = platform;

int g_liveWindows = 0;
bool g_classRegistered = false;

// The icon compiled into the program (the executable's icon resource on Windows).
QString programIcon()
{
    const QString icon = QStringLiteral(":/norvind/icon.svg");
    return QFile::exists(icon) ? icon : QString();
}

} // namespace

const QString &Win32Window::ClassName()
{
    static const QString name = QStringLiteral("NORVIND_HOST_WINDOW");
    return name;
}

Win32Window::Win32Window()
{
    ++g_liveWindows;
}

Win32Window::~Win32Window()
{
    --g_liveWindows;
    // No handler here: a derived window is already gone. Derived windows close in their own
    // destructor, while their OnWindowDestroyed can still run.
    ReleaseWindow();
}

bool Win32Window::OpenWindow(const QString &title, const QPoint &origin, const QSize &size)
{
    CloseWindow();
    if (!g_classRegistered) {
        p::WindowClass windowClass;
        windowClass.style = p::kClassStyleHRedraw | p::kClassStyleVRedraw;
        windowClass.proc = &Win32Window::WindowProcedure;
        windowClass.className = ClassName();
        p::registerClass(windowClass);
        g_classRegistered = true;
    }
    const double scale = p::dpiForMonitorAt(origin) / 96.0;
    auto scaled = [scale](int v) { return static_cast<int>(v * scale); };
    WindowHandle window = p::createWindow(ClassName(), title, p::kOverlappedWindowStyle, scaled(origin.x()),
        scaled(origin.y()), scaled(size.width()), scaled(size.height()), this);
    if (!window)
        return false;
    ApplyTitleBarTheme(window);
    return OnWindowCreated();
}

void Win32Window::CloseWindow()
{
    OnWindowDestroyed();
    ReleaseWindow();
}

void Win32Window::ReleaseWindow()
{
    if (window_) {
        WindowHandle window = window_;
        window_ = nullptr;
        p::destroyWindow(window);
    }
    if (g_liveWindows == 0) {
        p::unregisterClass(ClassName());
        g_classRegistered = false;
    }
}

QRect Win32Window::ClientBounds() const
{
    return p::clientRect(window_);
}

void Win32Window::EmbedContentWindow(WindowHandle content)
{
    content_ = content;
    p::setParent(content, window_);
    p::moveWindow(content, ClientBounds(), true);
    p::setFocus(content);
}

void Win32Window::ApplyProgramIcon()
{
    p::setWindowIcon(window_, programIcon());
}

bool Win32Window::ShowNormal()
{
    return p::showNormal(window_);
}

p::LResult Win32Window::WindowProcedure(
    WindowHandle window, unsigned message, p::WParam wparam, p::LParam lparam)
{
    if (message == p::msg::kNcCreate) {
        // The window system passes pointers in the message's integer parameter.
        // NOLINTNEXTLINE(performance-no-int-to-ptr)
        auto *params = reinterpret_cast<const p::CreateParams *>(lparam);
        auto *self = static_cast<Win32Window *>(params->createParam);
        p::setUserData(window, self);
        // Non-client scaling is Qt's own here; nothing to switch on.
        self->window_ = window;
        return p::defWindowProc(window, message, wparam, lparam);
    }
    if (auto *self = static_cast<Win32Window *>(p::userData(window)))
        return self->HandleMessage(window, message, wparam, lparam);
    return p::defWindowProc(window, message, wparam, lparam);
}

p::LResult Win32Window::HandleMessage(
    WindowHandle window, unsigned message, p::WParam wparam, p::LParam lparam)
{
    switch (message) {
    case p::msg::kDestroy:
        window_ = nullptr;
        OnWindowDestroyed();
        if (g_liveWindows == 0) {
            p::unregisterClass(ClassName());
            g_classRegistered = false;
        }
        if (quitWhenClosed_)
            p::postQuitMessage(0);
        return 0;
    case p::msg::kSize:
        if (content_)
            p::moveWindow(content_, ClientBounds(), true);
        return 0;
    case p::msg::kActivate:
        if (content_)
            p::setFocus(content_);
        return 0;
    case p::msg::kDpiChanged:
        // NOLINTNEXTLINE(performance-no-int-to-ptr): the message carries a pointer, as above.
        if (const auto *suggested = reinterpret_cast<const QRect *>(lparam))
            p::setWindowPosition(window, *suggested);
        return 0;
    case p::msg::kColorSchemeChanged:
        ApplyTitleBarTheme(window);
        return 0;
    default:
        return p::defWindowProc(window_, message, wparam, lparam);
    }
}

bool Win32Window::OnWindowCreated()
{
    return true;
}

void Win32Window::OnWindowDestroyed()
{ }

void Win32Window::ApplyTitleBarTheme(WindowHandle window)
{
    const std::optional<std::uint32_t> light = p::readAppsUseLightTheme();
    if (!light)
        return;
    p::setDarkTitleBar(window, *light == 0);
}

} // namespace norvind::host
