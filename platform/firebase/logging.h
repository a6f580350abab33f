// The logging category of the embedded Firebase-like services; its messages can be filtered by
// "norvind.platform.firebase".
#pragma once

#include <QLoggingCategory>

namespace norvind::firebase {

Q_DECLARE_LOGGING_CATEGORY(lcFirebase)

} // namespace norvind::firebase
