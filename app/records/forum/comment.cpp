/*
 * Builds forum comments and replies from a document's data and its reference, taking the ids from
 * the reference path rather than from the data.
 */
#include "records/forum/comment.h"

#include "models/record_fields.h"

namespace norvind::app {

Comment Comment::fromMap(const QVariantMap &data, const firebase::DocumentReference &reference)
{
    Comment c;
    c.author = fields::optionalText(data, QStringLiteral("author"));
    c.content = fields::optionalText(data, QStringLiteral("content"));
    // parent() of a document is its collection, and the parent of that collection is the enclosing
    // document, if there is one.
    const auto grandParent = reference.parent().parent();
    if (!grandParent)
        throw ModelError(QStringLiteral("postId"),
            QStringLiteral("%1 is not inside another document").arg(reference.path()));
    c.postId = grandParent->id();
    c.id = reference.id();
    c.nbReplies = fields::integer(data, QStringLiteral("nbReplies"), 0);
    c.authorEmail = fields::optionalText(data, QStringLiteral("authorEmail"));
    c.createdAt = fields::optionalTimestamp(data, QStringLiteral("createdAt"));
    // Checked, not kept.
    fields::optionalInteger(data, QStringLiteral("likes"));
    fields::optionalText(data, QStringLiteral("authorDeviceToken"));
    return c;
}

Comment Comment::fromMapSubComments(
    const QVariantMap &data, const firebase::DocumentReference &reference, const QString &parentCommentId)
{
    Comment c = fromMap(data, reference);
    c.parentCommentId = parentCommentId;
    return c;
}

bool Comment::operator==(const Comment &other) const
{
    // Replies count toward equality, so a comment with replies still unloaded (none) differs from
    // one with an empty list.
    return author == other.author && content == other.content && createdAt == other.createdAt
        && replies == other.replies;
}

QString Comment::toString() const
{
    return QStringLiteral("Comment{id: %1, postId: %2, author: %3, content: %4, nbReplies: %5}")
        .arg(id, postId, author.value_or(QStringLiteral("null")), content.value_or(QStringLiteral("null")),
            QString::number(nbReplies));
}

} // namespace norvind::app
