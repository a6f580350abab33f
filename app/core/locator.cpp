#include "core/locator.h"

#include <plugins/preferences.h>

namespace norvind::app {

toolkit::ServiceLocator locator;

QCoro::Task<> setupLocator()
{
    QCoro::Task<plugins::PreferenceStore *> getting = plugins::PreferenceStore::getInstance();
    auto *prefs = co_await getting;
    locator.reset();
    locator.registerSingleton<plugins::PreferenceStore>(prefs);
}

} // namespace norvind::app
