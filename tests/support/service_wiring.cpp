// Every test program opens the services as the program does: its wiring installs the embedded
// document store and object storage behind the clients' embedded addresses, and norvind-server's
// implementations behind its addresses, before anything runs.
#include <wiring/client_implementations.h>

#include <QtGlobal>

namespace {
void installServices()
{
    norvind::wiring::installClientImplementations();
}
} // namespace

Q_CONSTRUCTOR_FUNCTION(installServices)
