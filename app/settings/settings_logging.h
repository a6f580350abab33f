// The settings screen's logging category.
#pragma once

#include <QLoggingCategory>

namespace norvind::app {
Q_DECLARE_LOGGING_CATEGORY(lcSettings)
} // namespace norvind::app
