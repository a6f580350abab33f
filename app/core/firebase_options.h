// The Firebase options compiled into the application (deployment configuration).
#pragma once

#include <firebase/firebase_app.h>

namespace norvind::app {

// The options of the default app. The embedded services are selected by a "file:" database address.
firebase::FirebaseOptions defaultFirebaseOptions();

} // namespace norvind::app
