// Wires the community's rules, triggers, sign-in hook and daily selection into a store.
#include "community_backend.h"

#include "callables.h"
#include "community_rules.h"
#include "community_triggers.h"
#include "daily_notifications.h"
#include "forum_paths.h"
#include "logging.h"

#include <firebase/firestore.h>
#include <firebase/identity.h>
#include <firebase/store_hooks.h>

#include <QDebug>

namespace norvind::backend::community {

// The forum's last-change document is written by the question trigger; a new store has none yet,
// and the badge check would fail (and report no connection) on every start until the first question.
QCoro::Task<void> seedLastChange(firebase::FirebaseFirestore admin)
{
    const firebase::DocumentReference doc
        = admin.doc(QString::fromLatin1("lastlyAddedQuestions/") + QLatin1String(kForumLanguage));
    try {
        QCoro::Task<firebase::DocumentSnapshot> reading = doc.get();
        const firebase::DocumentSnapshot snapshot = co_await reading;
        if (snapshot.contains(QString::fromLatin1("timestamp")))
            co_return;
        firebase::DocumentData data;
        data.insert(QString::fromLatin1("timestamp"), firebase::FieldValue::serverTimestamp());
        QCoro::Task<void> writing = doc.set(data, firebase::SetOptions { true });
        co_await writing;
    } catch (const std::exception &e) {
        qCWarning(lcCommunity).noquote() << "The forum's last-change document could not be made:" << e.what();
    }
}

void installCommunityBackend(const firebase::FirebaseFirestore &store,
    std::function<supabase::SupabaseClient *()> dictionary, RecordingLinkCheck isRecordingLink,
    RecordingRemoval removeRecording)
{
    firebase::setAccessRule(store, communityAccessRuleWith(std::move(isRecordingLink)));
    installCommunityTriggers(store);
    const firebase::FirebaseFirestore admin = store.admin();
    firebase::addSignInHook(
        [admin](firebase::CallerIdentity caller) { return createUserDocument(admin, std::move(caller)); });
    firebase::addUserDeletedHook([admin, removeRecording](firebase::CallerIdentity user) {
        return deleteUserDocument(admin, std::move(user), removeRecording);
    });
    startDailyNotifications(store, std::move(dictionary));
    registerCallables(admin);
    seedLastChange(admin);
}

} // namespace norvind::backend::community
