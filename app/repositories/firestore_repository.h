// The repository through which most document-store writes go: forum posts, comments and replies,
// likes of posts, reports, cleanings and poem moderation; and the reads of the last forum change,
// a user's counters and the signed-in user's favourites.
#pragma once

#include "models/user_favourites.h"
#include "models/user_stats.h"
#include "records/forum/comment.h"
#include "repositories/like_answer.h"

#include <QDateTime>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

namespace norvind::app {

class FirestoreRepository {
public:
    // The one instance, made on first use and kept until exit.
    static FirestoreRepository &instance();

    // New post; true when the write succeeded.
    QCoro::Task<bool> addQuestion(QString content);
    // The "timestamp" of the newest post; a missing or mistyped field fails.
    QCoro::Task<QDateTime> getLastChangesInForum();
    QCoro::Task<UserFavourites> getUserFavourites();
    // None for an address without a user document.
    QCoro::Task<std::optional<UserStats>> getUserStats(QString email);

    // The written comment or reply; none when the write failed ("permission-denied" also shows
    // the error snack bar "An error have occured").
    QCoro::Task<std::optional<Comment>> addCommentToQuestion(QString postId, QString content);
    QCoro::Task<std::optional<Comment>> addResponseToComment(
        QString postId, QString commentId, QString content, QString responseToEmail);

    // Through the backend, which counts one like per user (a repeated like, or an unlike without a
    // like, changes nothing) and answers what it holds afterwards; failures reach the caller.
    QCoro::Task<LikeAnswer> incrementLikesOfQuestion(QString postId);
    QCoro::Task<LikeAnswer> decrementLikesOfQuestion(QString postId);

    // A document-store error shows an error snack bar ("You're not allowed to do this action" for
    // "permission-denied", "An error have occured" for any other code); other errors reach the caller.
    // A report of a post names no comment; of a comment, its id; of a reply, its id and the id of the
    // comment holding it (parentId). True when the report was written.
    QCoro::Task<bool> setReportCommentOrQuestion(
        QString content, QString language, QString postId, QString commentId = {}, QString parentId = {});
    // True once the report is written.
    QCoro::Task<bool> reportUser(QString email);
    // A poem report (poem id, title, the reporter's address); true only once it is written. A
    // refusal or failure shows the same error snack bars as the other reports.
    QCoro::Task<bool> reportPoem(QString poemId, QString title);

    // Cleanings and poem moderation: awaited; true when the write succeeded.
    QCoro::Task<bool> setNewClean(QString russian, QString chechen);
    QCoro::Task<bool> setCleanReviewed(QString id);
    QCoro::Task<bool> deleteClean(QString id);
    QCoro::Task<bool> acceptPoemSubmission(QString id);
    QCoro::Task<bool> deletePoemSubmission(QString id);

private:
    FirestoreRepository() = default;
};

} // namespace norvind::app
