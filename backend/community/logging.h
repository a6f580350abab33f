// The logging category of the community backend; its messages can be filtered by "norvind.backend.community".
#pragma once

#include <QLoggingCategory>

namespace norvind::backend::community {

Q_DECLARE_LOGGING_CATEGORY(lcCommunity)

} // namespace norvind::backend::community
