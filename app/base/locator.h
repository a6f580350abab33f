// The app-wide service locator; it holds the preference store only.
#pragma once

#include <toolkit/locator.h>
#include <qcoro/qcorotask.h>

namespace norvind::app {

extern toolkit::ServiceLocator locator;
// Gets the preference store and registers it as the locator's only entry.
QCoro::Task<> setupLocator();

}  // namespace norvind::app
