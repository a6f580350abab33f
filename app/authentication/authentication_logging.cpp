/*
 * Defines the authentication logging category that the header declares.
 */
#include "authentication/authentication_logging.h"

namespace norvind::app {
Q_LOGGING_CATEGORY(lcAuthentication, "norvind.app.authentication")
} // namespace norvind::app
