// The base class of the program's top-level window: registers the window class, creates the window
// scaled for the monitor's DPI, routes every message to a virtual handler, keeps one content window
// filling the client area, follows DPI and colour-scheme changes and themes the title bar.
#pragma once

#include <windows.h>

#include <string>

class Win32Window {
public:
    struct Point {
        unsigned int x;
        unsigned int y;
        Point(unsigned int x, unsigned int y)
            : x(x)
            , y(y)
        { }
    };

    struct Size {
        unsigned int width;
        unsigned int height;
        Size(unsigned int width, unsigned int height)
            : width(width)
            , height(height)
        { }
    };

    Win32Window();
    virtual ~Win32Window();
    Win32Window(const Win32Window &) = delete;
    Win32Window &operator=(const Win32Window &) = delete;

    // Creates the window, not yet shown; true when it exists and OnWindowCreated succeeded. Origin
    // and size are in unscaled pixels.
    bool OpenWindow(const std::wstring &title, const Point &origin, const Size &size);
    void CloseWindow();
    RECT ClientBounds();
    void EmbedContentWindow(HWND content);
    void SetQuitWhenClosed(bool quit_when_closed);
    // Shows the window in its normal state; returns whether it was visible before.
    bool ShowNormal();

protected:
    virtual LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
    virtual bool OnWindowCreated();
    virtual void OnWindowDestroyed();

    static void ApplyTitleBarTheme(HWND window);

private:
    // Destroys the window without calling OnWindowDestroyed.
    void ReleaseWindow();
    static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;

    bool quit_when_closed_ = false;
    HWND window_handle_ = nullptr;
    HWND content_window_ = nullptr;
};
