// Wires the community's rules, triggers, sign-in hook and daily selection into a store.
#include "community_backend.h"

#include "callables.h"
#include "community_rules.h"
#include "community_triggers.h"
#include "daily_notifications.h"

#include <firebase/identity.h>
#include <firebase/store_hooks.h>

namespace norvind::backend::community {

void installCommunityBackend(
    const firebase::FirebaseFirestore &store, std::function<supabase::SupabaseClient *()> dictionary)
{
    firebase::setAccessRule(store, communityAccessRule);
    installCommunityTriggers(store);
    const firebase::FirebaseFirestore admin = store.admin();
    firebase::addSignInHook(
        [admin](firebase::CallerIdentity caller) { return createUserDocument(admin, caller); });
    startDailyNotifications(store, std::move(dictionary));
    registerCallables(admin);
}

} // namespace norvind::backend::community
