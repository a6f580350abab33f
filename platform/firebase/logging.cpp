#include "firebase/logging.h"

namespace norvind::firebase {

Q_LOGGING_CATEGORY(lcFirebase, "norvind.firebase")

} // namespace norvind::firebase
