// Installs the embedded backends' server halves into the platform clients (the one place the
// application names a backend).
#pragma once

namespace norvind::app {

// Registers the dictionary database functions with the embedded dictionary client. Call before
// the client is created; calling again is harmless.
void installEmbeddedBackends();

} // namespace norvind::app
