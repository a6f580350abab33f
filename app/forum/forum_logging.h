// The forum's logging category.
#pragma once

#include <QLoggingCategory>

namespace norvind::app {
Q_DECLARE_LOGGING_CATEGORY(lcForum)
} // namespace norvind::app
