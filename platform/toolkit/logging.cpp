/*
 * Defines the toolkit's logging category, named "norvind.platform.toolkit".
 */
#include "toolkit/logging.h"

namespace norvind::toolkit {

Q_LOGGING_CATEGORY(lcToolkit, "norvind.platform.toolkit")

} // namespace norvind::toolkit
