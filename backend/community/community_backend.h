// Installs the community's server half into the embedded services: the access rules and triggers
// of the document store, the user document made at each first sign-in, and the daily selection.
#pragma once

#include "account_deletion.h"
#include "community_rules.h"

#include <firebase/firestore.h>
#include <supabase/supabase_client.h>

#include <functional>

namespace norvind::backend::community {

// dictionary gives the dictionary database client when the daily selection needs it (none while
// it does not exist yet); isRecordingLink accepts the object storage's own download addresses as
// poem recordings beside https ones; removeRecording removes a deleted account's recordings from
// that storage. Call once, after the default Firebase app is set up.
void installCommunityBackend(const firebase::FirebaseFirestore &store,
    std::function<supabase::SupabaseClient *()> dictionary, RecordingLinkCheck isRecordingLink = {},
    RecordingRemoval removeRecording = {});

// Makes the forum's last-change document ("lastlyAddedQuestions"/"chechen") when a store has none
// yet, so that the badge check of a new store does not fail; an existing one is left as it is.
QCoro::Task<void> seedLastChange(firebase::FirebaseFirestore admin);

} // namespace norvind::backend::community
