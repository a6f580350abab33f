#include "base/locator.h"

#include <plugins/preferences.h>

namespace norvind::app {

toolkit::ServiceLocator locator;

QCoro::Task<> setupLocator()
{
    auto *prefs = co_await plugins::PreferenceStore::getInstance();
    locator.reset();
    locator.registerSingleton<plugins::PreferenceStore>(prefs);
}

}  // namespace norvind::app
