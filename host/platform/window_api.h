// The host's window layer on Qt: the window-class, window, message, DPI, colour-setting, title-bar,
// console and COM operations the host windows are written against, with Win32's shapes and meanings.
// Coordinates are native pixels (logical pixels times the screen's device pixel ratio), as on Win32.
#pragma once

#include <QRect>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

class QWindow;

namespace norvind::host::platform {

using WindowHandle = QWindow *;
using WParam = std::uintptr_t;
using LParam = std::intptr_t;
using LResult = std::intptr_t;
using WindowProc = LResult (*)(WindowHandle window, unsigned message, WParam wparam, LParam lparam);

// The window messages the host handles; the numbers are Win32's, so a message means the same on
// both sides when offered to the engine.
namespace msg {
inline constexpr unsigned kDestroy = 0x0002;
inline constexpr unsigned kSize = 0x0005; // lparam: width | height << 16
inline constexpr unsigned kActivate = 0x0006; // wparam: 1 when activated
inline constexpr unsigned kClose = 0x0010; // default: destroy the window
inline constexpr unsigned kFontChange = 0x001D; // the system's fonts changed
inline constexpr unsigned kNcCreate = 0x0081; // lparam: CreateParams *
inline constexpr unsigned kDpiChanged = 0x02E0; // wparam: new DPI; lparam: const QRect *
inline constexpr unsigned kColorSchemeChanged = 0x0320; // the desktop's colour scheme changed
} // namespace msg

// What the non-client creation message carries.
struct CreateParams {
    void *createParam = nullptr;
};

inline constexpr unsigned kClassStyleHRedraw = 0x0002;
inline constexpr unsigned kClassStyleVRedraw = 0x0001;
inline constexpr unsigned kOverlappedWindowStyle = 0x00CF0000;

struct WindowClass {
    unsigned style = 0;
    WindowProc proc = nullptr;
    QString className;
};

bool registerClass(const WindowClass &windowClass);
bool unregisterClass(const QString &className);

// Creates a hidden top-level window of a registered class; nullptr when the class is unknown.
// The class's procedure receives the non-client creation message before this returns.
WindowHandle createWindow(const QString &className, const QString &title, unsigned style, int x, int y,
    int width, int height, void *createParam);
// Sends the destroy message, detaches child windows (their owners delete them) and deletes the
// window once control returns to the loop.
bool destroyWindow(WindowHandle window);
bool isWindow(WindowHandle window);

LResult defWindowProc(WindowHandle window, unsigned message, WParam wparam, LParam lparam);
// Calls the window's procedure at once.
LResult sendMessage(WindowHandle window, unsigned message, WParam wparam, LParam lparam);

void setUserData(WindowHandle window, void *data);
void *userData(WindowHandle window);

QRect clientRect(WindowHandle window);
// Makes child a visible child window of parent (nullptr: top-level again).
void setParent(WindowHandle child, WindowHandle parent);
void moveWindow(WindowHandle window, const QRect &rect, bool repaint);
// Moves and sizes without touching the stacking order or activation.
void setWindowPosition(WindowHandle window, const QRect &rect);
void setFocus(WindowHandle window);
// Shows the window in its normal state; returns whether it was visible before.
bool showNormal(WindowHandle window);

// The DPI of the monitor nearest to a point (96 at a device pixel ratio of 1). Usable before any
// window exists.
int dpiForMonitorAt(const QPoint &point);
// Tests stand in for the monitors; an empty function restores them.
void setMonitorDpiOverride(std::function<int(const QPoint &)> dpiAt);

// The user's colour setting as Windows keeps it ("AppsUseLightTheme"): 1 for light applications,
// 0 for dark, nothing when it cannot be read. NORVIND_COLOR_SCHEME=dark|light overrides it.
std::optional<std::uint32_t> readAppsUseLightTheme();
// The window manager's dark-variant hint for the title bar.
void setDarkTitleBar(WindowHandle window, bool dark);
// The window's icon from an image file (an SVG too); an empty path leaves the default.
void setWindowIcon(WindowHandle window, const QString &path);
// The hint last set on a window: "dark", "light" or empty.
QString titleBarVariant(WindowHandle window);

// The quit message and the loop that ends at it.
void postQuitMessage(int exitCode);
int runMessageLoop();

// Console and COM: a process here always writes to the terminal it was started from, and there is
// no COM; kept so the entry follows the same steps everywhere.
bool attachParentConsole();
void initializeComApartment();
void uninitializeCom();

} // namespace norvind::host::platform
