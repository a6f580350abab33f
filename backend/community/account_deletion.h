// What an account's deletion does to the community's documents: what is the user's alone goes, and
// what others answered stays without anything that names the user.
#pragma once

#include <firebase/firestore.h>

#include <qcoro/qcorotask.h>

#include <QUrl>

#include <functional>

namespace norvind::backend::community {

// Removes a deleted poem's recording from the object storage that holds it, by its link.
using RecordingRemoval = std::function<QCoro::Task<void>(QUrl link)>;

// The author name of what a deleted user wrote and others answered.
inline constexpr const char *kDeletedAuthor = "Deleted user";

// For the user of the (verified) address and uid, deletes:
// - the like markers the user left on posts and poems, each lowering the count it raised;
// - the user's poems, pending or approved, with the like markers others left on them and their
//   recordings (through removeRecording, when given; a recording that cannot be removed is logged);
// - the user's cleaning proposals, the reports the user made (forum, poems) and those made about the
//   user (users);
// - the user's posts, comments and replies nobody else answered (a post with its own comments and
//   replies and its like markers, a comment with its replies), their counters following;
// and keeps what others answered (a post or comment under which someone else wrote, a reply that
// someone else replied to), with "author" "Deleted user", "authorEmail" "" and no device token, and
// takes the address out of the "responseToEmail" of others' replies. The favourites and the user
// document are the caller's (deleteUserDocument).
QCoro::Task<void> deleteAccountContent(
    firebase::FirebaseFirestore admin, QString address, QString uid, RecordingRemoval removeRecording = {});

} // namespace norvind::backend::community
