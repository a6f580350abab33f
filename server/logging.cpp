/*
 * Defines the lcServer logging category, named norvind.server, that the server logs to.
 */
#include "logging.h"

namespace norvind::server {

Q_LOGGING_CATEGORY(lcServer, "norvind.server")

} // namespace norvind::server
