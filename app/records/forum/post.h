// A forum post as the forum list shows it: read from its document with the document's reference;
// its date is the age of the post as a short text, computed once.
#pragma once

#include <firebase/firestore.h>

#include <QString>
#include <QVariantMap>
#include <optional>

namespace norvind::app {

struct Post {
    QString language;
    QString category;
    qint64 nbComments = 0;
    QString authorEmail;
    QString date;
    std::optional<QString> content;
    qint64 likes = 0;
    firebase::DocumentReference documentReference;
    QString authorName;
    bool haveILikedThisComment = false;

    // The author address of posts, reports and cleanings written without a signed-in user.
    static QString placeholderAuthorEmail();

    // "createdAt" (a time stamp) is required; the other keys have defaults. A missing or mistyped
    // value throws ModelError naming the key.
    static Post fromMap(const QVariantMap &data, const firebase::DocumentReference &reference);
    // The snapshot's data (none for a missing document, which then fails for "createdAt").
    static Post fromSnapshot(const firebase::DocumentSnapshot &snapshot);

    QVariantMap toMap() const;
};

} // namespace norvind::app
