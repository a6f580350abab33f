// Norvind's entry on this machine: prepares the process, describes the project folder "data" with the
// arguments, opens the main window and runs the loop until the window is closed.
#include "arguments.h"
#include "host_window.h"

#include <QDBusConnection>
#include <QGuiApplication>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace p = norvind::host::platform;

int main(int argc, char **argv)
{
#ifdef __GLIBC__
    // Start-up allocates tens of megabytes in small pieces on several threads: the main heap grows,
    // and each thread's heap starts, 8 MiB at a time instead of 128 KiB, so far fewer of the system
    // calls that every processor running the process must follow. Untouched pages take no memory.
    mallopt(M_TOP_PAD, 8 << 20);
#endif
    // The toolkit's own options (-platform, ...) are taken out of argv here.
    QGuiApplication application(argc, argv);
    // The accessibility bridge reaches the session bus while the first page is built. Where no bus
    // address is set, libdbus forks to look for one; the process's one connection is made now,
    // while the process is small and the QML loader and the stores' threads have not started: a
    // fork beside them stalls them all (copy-on-write faults, the allocator's locks held across it).
    QDBusConnection::sessionBus();

    // A process here always writes to its parent's terminal; there is no console to open.
    p::attachParentConsole();
    p::initializeComApartment();

    auto project = norvind::engine::ProjectDescription::fromFolder(QStringLiteral("data"));
    for (const std::string &argument : norvind::host::CollectEntryArguments(argc, argv))
        project.entrypointArguments << QString::fromStdString(argument);

    int exitCode = 1;
    {
        norvind::host::HostWindow window(project);
        if (window.OpenWindow(QStringLiteral("Норвинд"), QPoint(10, 10), QSize(1280, 720))) {
            window.SetQuitWhenClosed(true);
            exitCode = p::runMessageLoop();
            p::uninitializeCom();
        }
    }
    return exitCode;
}
