// What the comments sheet shows: the loaded comments of one post with the replies read so far, the
// loading flag, the last read failure, and which comments have a page of replies under way or no
// page left.
#pragma once

#include "records/forum/comment.h"

#include <QList>
#include <QSet>
#include <QString>

namespace norvind::app {

struct CommentsState {
    // Top-level comments in display order; each holds the replies read or sent so far.
    QList<Comment> comments;
    bool isLoading = true;
    // The description of the last read that failed; empty after a read that succeeded.
    QString error;
    // Comments whose next page of replies is being read.
    QSet<QString> repliesLoading;
    // Comments whose replies have no further page.
    QSet<QString> repliesEnded;

    // The comment or reply of that id (parentCommentId set for a reply); nullptr when not listed.
    const Comment *find(const QString &id, const QString &parentCommentId = {}) const;
    // The first link of a comment: it has replies and none were read or sent yet.
    static bool showsRepliesLink(const Comment &comment);
    // The link below the replies: more may exist and fewer than the count are shown.
    bool showsMoreRepliesLink(const Comment &comment) const;

    // Ids and counts count too: a comment equal in its text but not in its replies' count is another
    // state for the sheet.
    bool operator==(const CommentsState &other) const;
};

} // namespace norvind::app
