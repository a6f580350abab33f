#include "forum/forum_logging.h"

namespace norvind::app {
Q_LOGGING_CATEGORY(lcForum, "norvind.app.forum")
} // namespace norvind::app
