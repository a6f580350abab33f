#include "forum/bloc/comments_state.h"

namespace norvind::app {

namespace {

bool sameComments(const QList<Comment> &a, const QList<Comment> &b);

bool sameComment(const Comment &a, const Comment &b)
{
    if (a.id != b.id || a.postId != b.postId || a.nbReplies != b.nbReplies || a.authorEmail != b.authorEmail
        || a.parentCommentId != b.parentCommentId || a.author != b.author || a.content != b.content
        || a.createdAt != b.createdAt || a.replies.has_value() != b.replies.has_value())
        return false;
    return !a.replies || sameComments(*a.replies, *b.replies);
}

bool sameComments(const QList<Comment> &a, const QList<Comment> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (!sameComment(a.at(i), b.at(i)))
            return false;
    return true;
}

} // namespace

const Comment *CommentsState::find(const QString &id, const QString &parentCommentId) const
{
    const QString top = parentCommentId.isEmpty() ? id : parentCommentId;
    for (const Comment &comment : comments) {
        if (comment.id != top)
            continue;
        if (parentCommentId.isEmpty())
            return &comment;
        if (!comment.replies)
            return nullptr;
        for (const Comment &reply : *comment.replies)
            if (reply.id == id)
                return &reply;
        return nullptr;
    }
    return nullptr;
}

bool CommentsState::showsRepliesLink(const Comment &comment)
{
    return comment.nbReplies > 0 && !comment.replies;
}

bool CommentsState::showsMoreRepliesLink(const Comment &comment) const
{
    return comment.replies && !repliesEnded.contains(comment.id)
        && comment.replies->size() < comment.nbReplies;
}

bool CommentsState::operator==(const CommentsState &other) const
{
    return isLoading == other.isLoading && error == other.error && repliesLoading == other.repliesLoading
        && repliesEnded == other.repliesEnded && sameComments(comments, other.comments);
}

} // namespace norvind::app
