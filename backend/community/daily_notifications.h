// The expression and the proverb of the day: chosen once a day from the dictionary database and
// written to "dailyNotifications" (documents "expression" and "proverb") and announced on the
// daily topics in the same transaction.
#pragma once

#include <firebase/firestore.h>
#include <supabase/supabase_client.h>

#include <QDate>
#include <qcoro/qcorotask.h>

#include <functional>

namespace norvind::backend::community {

// Chooses the day's pair when no process has chosen it yet; true when this call chose it.
QCoro::Task<bool> chooseDailyNotifications(
    firebase::FirebaseFirestore store, supabase::SupabaseClient *dictionary, QDate day);

// Looks for a new day now and every hour until exit. The dictionary client is taken when needed
// (it may not exist yet when this starts); a failed choice is tried again at the next look.
void startDailyNotifications(
    const firebase::FirebaseFirestore &store, std::function<supabase::SupabaseClient *()> dictionary);

} // namespace norvind::backend::community
