/*
 * Installs the embedded document store, the embedded object storage and the remote services, in
 * that order, each through its own install call.
 */
#include "wiring/client_implementations.h"

#include <docstore/embedded_firestore.h>
#include <firebase/embedded/embedded_storage.h>
#include <firebase/remote/remote_services.h>

namespace norvind::wiring {

void installClientImplementations()
{
    docstore::EmbeddedFirestore::install();
    firebase::EmbeddedStorage::install();
    firebase::RemoteServices::install();
}

} // namespace norvind::wiring
