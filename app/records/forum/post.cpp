/*
 * Turns a post document into a Post, filling defaults for missing fields, and writes it back as a
 * flat map.
 */
#include "records/forum/post.h"

#include "models/record_fields.h"
#include "utils/utils.h"

namespace norvind::app {

QString Post::placeholderAuthorEmail()
{
    // The document rules accept anonymous reports only with this address: keep them equal.
    return QStringLiteral("anonymous@norvind.app");
}

Post Post::fromMap(const QVariantMap &data, const firebase::DocumentReference &reference)
{
    Post p;
    // A missing language reads as "tchetchene", and a present value that is not text throws.
    p.language = fields::text(data, QStringLiteral("language"), QStringLiteral("tchetchene"));
    p.category = fields::text(data, QStringLiteral("category"));
    p.nbComments = fields::integer(data, QStringLiteral("nbComments"), 0);
    // A post without an author address gets the placeholder address, which the document rules
    // require for anonymous reports.
    p.authorEmail = fields::text(data, QStringLiteral("authorEmail"), placeholderAuthorEmail());
    // createdAt is required and is kept only as relative text formatted at read time in local
    // time, so the text does not change until the post is read again.
    p.date = TimeUtils::formatTimeAgo(
        fields::requiredTimestamp(data, QStringLiteral("createdAt")).toLocalTime());
    p.content = fields::optionalText(data, QStringLiteral("content"));
    p.likes = fields::integer(data, QStringLiteral("likes"), 0);
    p.documentReference = reference;
    // A post with no author is shown as "Unknown".
    p.authorName = fields::text(data, QStringLiteral("author"), QStringLiteral("Unknown"));
    return p;
}

Post Post::fromSnapshot(const firebase::DocumentSnapshot &snapshot)
{
    return fromMap(snapshot.data(), snapshot.reference());
}

// The map holds the formatted date under "date" rather than the creation time, holds content as
// null when there is none, and includes haveILikedThisComment, which fromMap does not set.
QVariantMap Post::toMap() const
{
    return { { QStringLiteral("language"), language }, { QStringLiteral("category"), category },
        { QStringLiteral("nbComments"), nbComments }, { QStringLiteral("authorEmail"), authorEmail },
        { QStringLiteral("date"), date }, { QStringLiteral("content"), fields::orNull(content) },
        { QStringLiteral("likes"), likes },
        { QStringLiteral("documentReference"), QVariant::fromValue(documentReference) },
        { QStringLiteral("authorName"), authorName },
        { QStringLiteral("haveILikedThisComment"), haveILikedThisComment } };
}

} // namespace norvind::app
