#include "engine/logging.h"

namespace norvind::engine {

Q_LOGGING_CATEGORY(lcEngine, "norvind.engine")

} // namespace norvind::engine
