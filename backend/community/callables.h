// The community's callable functions (favourites, poem and post likes, deletion of forum content, the user's
// language, image analysis), run by the embedded functions runtime. Each acts for the verified
// caller of its context, never for an identity named in its payload.
#pragma once

#include <firebase/firestore.h>
#include <firebase/functions.h>

namespace norvind::backend::community {

inline constexpr const char *kCallablesRegion = "europe-central2";
inline constexpr const char *kImageAnalysisRegion = "europe-west1";

// Registers every function with the runtime; they read and write the given store with backend
// rights (pass the admin() handle of the default app's store).
void registerCallables(const firebase::FirebaseFirestore &store);
void unregisterCallables();

} // namespace norvind::backend::community
