// Every test program opens the services as the program does: its wiring installs the embedded
// document store and object storage behind the clients' embedded addresses, and norvind-server's
// implementations behind its addresses, before anything runs.
#include <docstore/embedded_firestore.h>
#include <firebase/embedded/embedded_storage.h>
#include <firebase/remote/remote_services.h>

#include <QtGlobal>

namespace {
void installServices()
{
    norvind::docstore::EmbeddedFirestore::install();
    norvind::firebase::EmbeddedStorage::install();
    norvind::firebase::RemoteServices::install();
}
} // namespace

Q_CONSTRUCTOR_FUNCTION(installServices)
