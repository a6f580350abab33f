#include "engine/logging.h"

namespace norvind::engine {

Q_LOGGING_CATEGORY(lcEngine, "norvind.platform.engine")

} // namespace norvind::engine
