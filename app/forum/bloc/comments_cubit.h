// The comments sheet's state holder: reads the comments of one post ten at a time, oldest first,
// and their replies seven at a time; puts sent comments and replies first; removes what the server
// deleted. It owns the reply lists and their counts: a comment is a value of its state.
#pragma once

#include "forum/bloc/comments_state.h"

#include <firebase/firestore.h>
#include <toolkit/bloc.h>

#include <QHash>
#include <qcoro/qcorotask.h>

#include <optional>

namespace norvind::app {

class CommentsCubit : public toolkit::Cubit<CommentsState> {
public:
    static constexpr int kPageSize = 10;
    static constexpr int kRepliesPageSize = 7;

    explicit CommentsCubit(QString postId);

    const QString &postId() const { return postId_; }
    // False once a page came back short: the list then holds every comment of the post.
    bool hasMore() const { return hasMore_; }

    // Reads the next page of comments; nothing when none is left or one is being read. A failed
    // read ends the loading with the error's description.
    QCoro::Task<> fetchComments();
    // Reads the next page of a comment's replies; ids already shown are skipped. Nothing while a
    // page of that comment is read or when none is left.
    QCoro::Task<> fetchReplies(QString commentId);

    // A comment sent from the sheet: first in the list.
    void addComment(Comment comment);
    // A reply sent from the sheet: first among its parent's replies, whose count rises by one.
    void addSubComment(Comment reply, const QString &parentCommentId);
    // Local removals; removing a reply lowers its parent's count by one (not below 0).
    void deleteComment(const QString &commentId);
    void deleteSubComment(const QString &parentCommentId, const QString &replyId);

    // Deletes a comment (no parent) or a reply on the server and, when that succeeded, from the
    // list. True when deleted.
    QCoro::Task<bool> removeComment(QString commentId, QString parentCommentId);
    // Writes a forum report naming the comment, or the reply and its parent. True when written.
    QCoro::Task<bool> reportComment(QString commentId, QString parentCommentId);

private:
    void put(CommentsState next);
    firebase::CollectionReference answers() const;

    QString postId_;
    bool hasMore_ = true;
    bool fetching_ = false;
    std::optional<firebase::DocumentSnapshot> lastDocument_;
    // The last reply read per comment id: the next page starts after it.
    QHash<QString, firebase::DocumentSnapshot> replyCursors_;
};

} // namespace norvind::app
