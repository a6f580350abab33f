// The logging category of norvind-server; its messages can be filtered by "norvind.server".
#pragma once

#include <QLoggingCategory>

namespace norvind::server {

Q_DECLARE_LOGGING_CATEGORY(lcServer)

} // namespace norvind::server
