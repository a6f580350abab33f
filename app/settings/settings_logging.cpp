/*
 * Defines the settings logging category "norvind.app.settings", used by the settings code's
 * warnings and info messages.
 */
#include "settings/settings_logging.h"

namespace norvind::app {
Q_LOGGING_CATEGORY(lcSettings, "norvind.app.settings")
} // namespace norvind::app
