// Norvind's Windows entry: prepares the process (diagnostics console, COM), describes the project
// folder "data" with the arguments, opens the main window and runs the message loop.
#include "engine_windows.h"
#include "host_window.h"
#include "utils.h"

#include <objbase.h>
#include <windows.h>

int APIENTRY wWinMain(HINSTANCE, HINSTANCE, wchar_t *, int)
{
    // A console for diagnostics: the parent's, or a new one when run under a debugger.
    if (!::AttachConsole(ATTACH_PARENT_PROCESS) && ::IsDebuggerPresent())
        OpenDebugConsole();

    // Single-threaded apartment for the plug-ins that use COM.
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    norvind::engine::WindowsProject project(L"data");
    project.set_entrypoint_arguments(CollectEntryArguments());

    HostWindow window(project);
    // "Норвинд", the product name.
    if (!window.OpenWindow(L"\u041D\u043E\u0440\u0432\u0438\u043D\u0434", Win32Window::Point(10, 10),
            Win32Window::Size(1280, 720)))
        return EXIT_FAILURE;
    window.SetQuitWhenClosed(true);

    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0)) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }

    ::CoUninitialize();
    // The quit message's code: 0 when the window was closed, non-zero when the start-up failed.
    return static_cast<int>(message.wParam);
}
