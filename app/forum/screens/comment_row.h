// One comment or reply as the comments sheet shows it: its values, which actions it offers and, for a
// comment, its replies and the links that read them.
#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace norvind::app {

struct CommentRow {
    Q_GADGET
    QML_VALUE_TYPE(commentRow)
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString parentCommentId MEMBER parentCommentId)
    Q_PROPERTY(QString author MEMBER author)
    Q_PROPERTY(QString content MEMBER content)
    Q_PROPERTY(QString age MEMBER age)
    Q_PROPERTY(QString authorEmail MEMBER authorEmail)
    Q_PROPERTY(int nbReplies MEMBER nbReplies)
    Q_PROPERTY(bool showsRespond MEMBER showsRespond)
    Q_PROPERTY(bool canDelete MEMBER canDelete)
    Q_PROPERTY(QVariantList replies MEMBER replies)
    Q_PROPERTY(bool showsRepliesLink MEMBER showsRepliesLink)
    Q_PROPERTY(bool showsMoreRepliesLink MEMBER showsMoreRepliesLink)
    Q_PROPERTY(bool repliesLoading MEMBER repliesLoading)
public:
    QString id;
    QString parentCommentId; // a reply's comment; empty for a comment
    QString author;
    QString content;
    QString age; // "5 minutes ago"; empty without a time
    QString authorEmail;
    int nbReplies = 0;
    bool showsRespond = false;
    bool canDelete = false;
    // A comment's replies loaded so far, each a CommentRow (a value type cannot hold a list of
    // itself), and its links; a reply has none.
    QVariantList replies;
    bool showsRepliesLink = false;
    bool showsMoreRepliesLink = false;
    bool repliesLoading = false;
    bool operator==(const CommentRow &) const = default;
};

} // namespace norvind::app
