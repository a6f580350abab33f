// The logging category of the toolkit (state holders, persisted state); its messages can be filtered by
// "norvind.platform.toolkit".
#pragma once

#include <QLoggingCategory>

namespace norvind::toolkit {

Q_DECLARE_LOGGING_CATEGORY(lcToolkit)

} // namespace norvind::toolkit
