// The app-wide state holders of every feature, added to the registry in their order (the
// composition root's one list of them).
#pragma once

#include "core/providers.h"

namespace norvind::app {

// Adds the app-wide holders in their order.
void installProviders(Providers &providers);

} // namespace norvind::app
