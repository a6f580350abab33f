/*
 * Defines the category that logging.h declares.
 */
#include "firebase/logging.h"

namespace norvind::firebase {

Q_LOGGING_CATEGORY(lcFirebase, "norvind.platform.firebase")

} // namespace norvind::firebase
