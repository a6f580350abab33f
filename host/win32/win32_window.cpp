// The top-level window over the Win32 API.
#include "win32_window.h"

#include "engine_windows.h"
#include "resource.h"

#include <dwmapi.h>

#ifndef WM_DPICHANGED
#define WM_DPICHANGED 0x02E0
#endif
#ifndef WM_DWMCOLORIZATIONCOLORCHANGED
#define WM_DWMCOLORIZATIONCOLORCHANGED 0x0320
#endif

namespace {

// The desktop window manager's immersive dark-mode attribute (older SDK headers lack the name).
constexpr DWORD kDwmUseImmersiveDarkMode = 20;

constexpr const wchar_t kWindowClassName[] = L"NORVIND_HOST_WINDOW";
constexpr const wchar_t kPersonalizeKey[]
    = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr const wchar_t kAppsUseLightTheme[] = L"AppsUseLightTheme";

int g_live_windows = 0;
bool g_class_registered = false;

void UnregisterWindowClass()
{
    ::UnregisterClassW(kWindowClassName, nullptr);
    g_class_registered = false;
}

// Scales the non-client area with the DPI where Windows offers it (Windows 10 1607 and later).
void EnableNonClientDpiScalingIfAvailable(HWND window)
{
    HMODULE user32 = ::LoadLibraryA("User32.dll");
    if (!user32)
        return;
    using EnableNonClientDpiScalingFn = BOOL(WINAPI *)(HWND);
    auto enable = reinterpret_cast<EnableNonClientDpiScalingFn>(
        reinterpret_cast<void *>(::GetProcAddress(user32, "EnableNonClientDpiScaling")));
    if (enable)
        enable(window);
    ::FreeLibrary(user32);
}

int Scale(unsigned int source, double scale)
{
    return static_cast<int>(source * scale);
}

} // namespace

Win32Window::Win32Window()
{
    ++g_live_windows;
}

Win32Window::~Win32Window()
{
    --g_live_windows;
    // No handler here: a derived window is already gone. Derived windows close in their own
    // destructor, while their OnWindowDestroyed can still run.
    ReleaseWindow();
}

bool Win32Window::OpenWindow(const std::wstring &title, const Point &origin, const Size &size)
{
    CloseWindow();

    if (!g_class_registered) {
        WNDCLASSW window_class {};
        window_class.style = CS_HREDRAW | CS_VREDRAW;
        window_class.lpfnWndProc = Win32Window::WindowProcedure;
        window_class.hInstance = ::GetModuleHandleW(nullptr);
        window_class.hIcon = ::LoadIconW(window_class.hInstance, MAKEINTRESOURCEW(IDI_APP_ICON));
        window_class.hCursor = ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        window_class.lpszClassName = kWindowClassName;
        ::RegisterClassW(&window_class); // the result is not checked: creation fails without it
        g_class_registered = true;
    }

    const POINT target_point = { static_cast<LONG>(origin.x), static_cast<LONG>(origin.y) };
    HMONITOR monitor = ::MonitorFromPoint(target_point, MONITOR_DEFAULTTONEAREST);
    const double scale_factor = NorvindGetDpiForMonitor(monitor) / 96.0;

    HWND window = ::CreateWindowExW(0, kWindowClassName, title.c_str(), WS_OVERLAPPEDWINDOW,
        Scale(origin.x, scale_factor), Scale(origin.y, scale_factor), Scale(size.width, scale_factor),
        Scale(size.height, scale_factor), nullptr, nullptr, ::GetModuleHandleW(nullptr), this);
    if (!window)
        return false;

    ApplyTitleBarTheme(window);
    return OnWindowCreated();
}

LRESULT CALLBACK Win32Window::WindowProcedure(
    HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept
{
    if (message == WM_NCCREATE) {
        auto *create_struct = reinterpret_cast<CREATESTRUCTW *>(lparam);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create_struct->lpCreateParams));
        auto *that = static_cast<Win32Window *>(create_struct->lpCreateParams);
        EnableNonClientDpiScalingIfAvailable(window);
        that->window_handle_ = window;
    } else if (auto *that = reinterpret_cast<Win32Window *>(::GetWindowLongPtrW(window, GWLP_USERDATA))) {
        return that->HandleMessage(window, message, wparam, lparam);
    }
    return ::DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Win32Window::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept
{
    switch (message) {
    case WM_DESTROY:
        window_handle_ = nullptr;
        OnWindowDestroyed();
        if (g_live_windows == 0)
            UnregisterWindowClass();
        if (quit_when_closed_)
            ::PostQuitMessage(0);
        return 0;

    case WM_SIZE: {
        if (content_window_) {
            const RECT rect = ClientBounds();
            ::MoveWindow(
                content_window_, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, TRUE);
        }
        return 0;
    }

    case WM_ACTIVATE:
        if (content_window_)
            ::SetFocus(content_window_);
        return 0;

    case WM_DPICHANGED: {
        const auto *suggested = reinterpret_cast<const RECT *>(lparam);
        ::SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
            suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }

    case WM_DWMCOLORIZATIONCOLORCHANGED:
        ApplyTitleBarTheme(window);
        return 0;
    }

    return ::DefWindowProcW(window_handle_, message, wparam, lparam);
}

void Win32Window::CloseWindow()
{
    OnWindowDestroyed();
    ReleaseWindow();
}

void Win32Window::ReleaseWindow()
{
    if (window_handle_) {
        ::DestroyWindow(window_handle_);
        window_handle_ = nullptr;
    }
    if (g_live_windows == 0)
        UnregisterWindowClass();
}

RECT Win32Window::ClientBounds()
{
    RECT frame {};
    ::GetClientRect(window_handle_, &frame);
    return frame;
}

void Win32Window::EmbedContentWindow(HWND content)
{
    content_window_ = content;
    ::SetParent(content, window_handle_);
    const RECT frame = ClientBounds();
    ::MoveWindow(content, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top, TRUE);
    ::SetFocus(content_window_);
}

void Win32Window::SetQuitWhenClosed(bool quit_when_closed)
{
    quit_when_closed_ = quit_when_closed;
}

bool Win32Window::ShowNormal()
{
    return ::ShowWindow(window_handle_, SW_SHOWNORMAL) != 0;
}

bool Win32Window::OnWindowCreated()
{
    return true;
}

void Win32Window::OnWindowDestroyed()
{ }

void Win32Window::ApplyTitleBarTheme(HWND window)
{
    DWORD light_mode = 0;
    DWORD light_mode_size = sizeof(light_mode);
    const LONG result = ::RegGetValueW(HKEY_CURRENT_USER, kPersonalizeKey, kAppsUseLightTheme,
        RRF_RT_REG_DWORD, nullptr, &light_mode, &light_mode_size);
    if (result != ERROR_SUCCESS)
        return;
    const BOOL enable_dark_mode = light_mode == 0;
    ::DwmSetWindowAttribute(window, kDwmUseImmersiveDarkMode, &enable_dark_mode, sizeof(enable_dark_mode));
}
