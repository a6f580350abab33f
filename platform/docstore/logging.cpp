/*
 * Defines the store's logging category that logging.h declares for its users.
 */
#include "docstore/logging.h"

namespace norvind::docstore {

Q_LOGGING_CATEGORY(lcDocstore, "norvind.platform.docstore")

} // namespace norvind::docstore
