// The Firebase options compiled into the application (deployment configuration).
#pragma once

#include <firebase/firebase_app.h>

namespace norvind::app {

// Where the community is: "file:<name>" keeps the embedded services, "http(s)://host:port" (several
// separated by commas) reaches norvind-server. Read before the compiled-in address.
inline constexpr const char *kCommunityUrlVariable = "NORVIND_COMMUNITY_URL";
inline constexpr const char *kCommunityUrlEnvKey = "COMMUNITY_URL";

// The options of the default app. The embedded services are selected by a "file:" database address;
// the community's address comes from the environment or ".env" when set there (load .env first).
firebase::FirebaseOptions defaultFirebaseOptions();

} // namespace norvind::app
