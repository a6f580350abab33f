// The logging category of the document store and its engines; its messages can be filtered by
// "norvind.platform.docstore".
#pragma once

#include <QLoggingCategory>

namespace norvind::docstore {

Q_DECLARE_LOGGING_CATEGORY(lcDocstore)

} // namespace norvind::docstore
