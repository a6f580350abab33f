// Installs the embedded backends' server halves into the platform clients (the one place the
// application names a backend).
#pragma once

namespace norvind::app {

// Installs the implementations behind the platform clients' addresses (the embedded document store
// and object storage, norvind-server's services: wiring::installClientImplementations). Call before
// the Firebase app is set up; calling again is harmless.
void installServiceImplementations();

// Registers the dictionary database functions with the embedded dictionary client. Call before
// the client is created; calling again is harmless.
void installEmbeddedBackends();

} // namespace norvind::app
