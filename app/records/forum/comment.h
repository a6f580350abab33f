// A comment on a forum post, or a reply to a comment. Two comments are equal when their author,
// content, time and replies are; ids do not count.
#pragma once

#include <firebase/firestore.h>

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace norvind::app {

struct Comment {
    std::optional<QString> author;
    std::optional<QString> content;
    // The id of the document two levels above: the post of a comment, the comment a reply answers.
    QString postId;
    QString id;
    qint64 nbReplies = 0;
    // None until the comments sheet loads them.
    std::optional<QList<Comment>> replies;
    std::optional<QString> authorEmail;
    std::optional<QDateTime> createdAt;
    // Set for replies only.
    std::optional<QString> parentCommentId;

    // A comment read with its document reference; a mistyped value throws ModelError naming the key,
    // as does a reference without a document two levels above ("postId").
    static Comment fromMap(const QVariantMap &data, const firebase::DocumentReference &reference);
    // A reply read from the "responses" of the comment parentCommentId.
    static Comment fromMapSubComments(const QVariantMap &data, const firebase::DocumentReference &reference,
        const QString &parentCommentId);

    bool operator==(const Comment &other) const;
    QString toString() const;
};

} // namespace norvind::app
