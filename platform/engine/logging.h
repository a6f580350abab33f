// The logging category of the engine; its messages can be filtered by "norvind.platform.engine".
#pragma once

#include <QLoggingCategory>

namespace norvind::engine {

Q_DECLARE_LOGGING_CATEGORY(lcEngine)

} // namespace norvind::engine
