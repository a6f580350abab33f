// The logging category of signing in and of the identity service's installation.
#pragma once

#include <QLoggingCategory>

namespace norvind::app {
Q_DECLARE_LOGGING_CATEGORY(lcAuthentication)
} // namespace norvind::app
