// The community's triggers (comment, reply, question and poem counters, the time of the newest
// question, topic messages for new questions and approved poems) and the user document made at
// the first sign-in.
#pragma once

#include "account_deletion.h"

#include <firebase/firestore.h>
#include <firebase/identity.h>
#include <firebase/topic_message.h>
#include <qcoro/qcorotask.h>

namespace norvind::backend::community {

// Installs the triggers into the store; they write with backend rights.
void installCommunityTriggers(const firebase::FirebaseFirestore &store);

// A notification's texts as sent: NULs removed, the title cut to 100 and the body to 500
// characters (an ellipsis marks a cut).
firebase::RemoteNotification notificationOf(const QString &title, const QString &body);

// Makes "users"/<e-mail> with "memberSince", "premium" false, zero counters and the owner's "uid"
// when it does not exist yet; an existing document is left as it is. Nothing for a caller without a
// verified address.
QCoro::Task<void> createUserDocument(firebase::FirebaseFirestore store, firebase::CallerIdentity caller);

// Deletes "users"/<e-mail> and its favourites when the identity user is deleted, only for a verified
// address and only when the document is that user's, after the user's content (deleteAccountContent:
// deleted where it is the user's alone, anonymous where others answered).
QCoro::Task<void> deleteUserDocument(
    firebase::FirebaseFirestore store, firebase::CallerIdentity user, RecordingRemoval removeRecording = {});

} // namespace norvind::backend::community
