#include "logging.h"

namespace norvind::backend::community {

Q_LOGGING_CATEGORY(lcCommunity, "norvind.backend.community")

} // namespace norvind::backend::community
