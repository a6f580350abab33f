#include "logging.h"

namespace norvind::backend::community {

Q_LOGGING_CATEGORY(lcCommunity, "norvind.community")

} // namespace norvind::backend::community
