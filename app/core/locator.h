// The app-wide service locator; it holds the preference store only.
#pragma once

#include <qcoro/qcorotask.h>
#include <toolkit/locator.h>

namespace norvind::app {

extern toolkit::ServiceLocator locator;
// Gets the preference store and registers it as the locator's only entry.
QCoro::Task<> setupLocator();

} // namespace norvind::app
