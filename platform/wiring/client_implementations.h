// Puts the implementations behind the client fronts, which include none: the embedded document
// store and object storage behind the embedded (file:) addresses, norvind-server's connection,
// store, bucket, functions and topic channel behind its http(s) addresses.
#pragma once

namespace norvind::wiring {

// Call before the Firebase app is set up; calling again is harmless.
void installClientImplementations();

} // namespace norvind::wiring
