// An account's content: deleted where it is the user's alone, made anonymous where others answered.
// Each post goes in one batch with everything under it, so that its counters move with it.
#include "account_deletion.h"

#include "community_rules.h"
#include "logging.h"

#include <firebase/identity.h>
#include <firebase/write_batch.h>

#include <QDebug>

namespace norvind::backend::community {

namespace {

using firebase::DocumentData;
using firebase::DocumentReference;
using firebase::DocumentSnapshot;
using firebase::FieldValue;
using firebase::FirebaseException;
using firebase::FirebaseFirestore;
using firebase::WriteBatch;

// Path of the forum posts collection, computed once during static initialisation.
const QString kPosts = forumPostsPath();

// Named awaits (GCC 12): docs/ARCHITECTURE.md.
QCoro::Task<QList<DocumentSnapshot>> listing(firebase::Query query)
{
    // Reads every document the query matches in one get; no match gives an empty list.
    QCoro::Task<firebase::QuerySnapshot> reading = query.get();
    const firebase::QuerySnapshot snapshot = co_await reading;
    co_return snapshot.docs();
}

// The like markers others left on an item that goes.
QCoro::Task<QList<DocumentReference>> likeMarkers(DocumentReference item)
{
    QCoro::Task<QList<DocumentSnapshot>> reading = listing(item.collection(QStringLiteral("likes")));
    const QList<DocumentSnapshot> likes = co_await reading;
    QList<DocumentReference> out;
    for (const DocumentSnapshot &like : likes)
        out.append(like.reference());
    co_return out;
}

QCoro::Task<void> committing(WriteBatch batch)
{
    QCoro::Task<void> commit = batch.commit();
    co_await commit;
}

bool isBy(const DocumentSnapshot &doc, const QString &address)
{
    // Compares the document's authorEmail with the address through firebase::isSameAddress; a
    // missing field reads as an empty string.
    return firebase::isSameAddress(doc.get(QStringLiteral("authorEmail")).toString(), address);
}

// The user's like of the item, with the count it raised (never below 0). Gone meanwhile: nothing.
QCoro::Task<void> removeLike(FirebaseFirestore admin, DocumentSnapshot item, QString uid)
{
    // The marker is keyed by uid, so the user's like on any item is found with one read, without a
    // query.
    const DocumentReference marker = item.reference().collection(QStringLiteral("likes")).doc(uid);
    QCoro::Task<DocumentSnapshot> reading = marker.get();
    const DocumentSnapshot found = co_await reading;
    if (!found.exists())
        co_return;
    // The count comes from the snapshot listed at the start, not a fresh read. Example: likes 5
    // writes an increment of -1, giving 4; likes 0 or a missing field writes 0 instead.
    const qint64 likes = item.get(QStringLiteral("likes")).toLongLong();
    const DocumentData lower { { QStringLiteral("likes"),
        likes > 0 ? FieldValue::increment(qint64(-1)) : QVariant(qint64(0)) } };
    // The three writes go in one batch: when one fails, neither the marker nor the count changes.
    WriteBatch batch(admin);
    // The empty update fails with "not-found" when the marker went meanwhile.
    batch.update(marker, {}).remove(marker).update(item.reference(), lower);
    try {
        QCoro::Task<void> commit = committing(batch);
        co_await commit;
    } catch (const FirebaseException &error) {
        // Only not-found is swallowed; any other error propagates and ends deleteAccountContent.
        if (error.code() != QLatin1String("not-found"))
            throw;
    }
}

// Removes the documents, in batches of the store's bound, in the order given (children first).
QCoro::Task<void> removeAll(FirebaseFirestore admin, QList<DocumentReference> docs)
{
    // Example: 2 × kMaxWrites + 1 documents make three commits, the last with one removal; an
    // empty list commits nothing. Batches commit one after another, so a failure leaves the later
    // documents, the parents, in place.
    for (qsizetype from = 0; from < docs.size(); from += WriteBatch::kMaxWrites) {
        WriteBatch batch(admin);
        for (qsizetype i = from; i < qMin(docs.size(), from + WriteBatch::kMaxWrites); ++i)
            batch.remove(docs.at(i));
        QCoro::Task<void> commit = committing(batch);
        co_await commit;
    }
}

QCoro::Task<void> update(DocumentReference doc, DocumentData data)
{
    QCoro::Task<void> writing = doc.update(std::move(data));
    co_await writing;
}

DocumentData anonymous(const char *deviceField)
{
    // The device field is named per level by the caller: "token" on posts, "authorDeviceToken" on
    // comments and replies.
    return { { QStringLiteral("author"), QString::fromLatin1(kDeletedAuthor) },
        { QStringLiteral("authorEmail"), QString() },
        { QString::fromLatin1(deviceField), QVariant::fromValue(nullptr) } };
}

// Whether `later` may have been written in answer to `earlier`. Times are kept to the millisecond, so
// two replies of one millisecond are in no known order: the tie, like a missing time, counts as an answer.
bool mayAnswer(const DocumentSnapshot &later, const DocumentSnapshot &earlier)
{
    const QDateTime answerTime = later.get(QStringLiteral("createdAt")).toDateTime();
    const QDateTime replyTime = earlier.get(QStringLiteral("createdAt")).toDateTime();
    // Example: another's reply at 10:00:00.000 may answer a reply at 10:00:00.000 or earlier, but
    // one at 09:59:59.999 cannot answer a reply at 10:00:00.000.
    return !answerTime.isValid() || !replyTime.isValid() || answerTime >= replyTime;
}

// A comment with the replies read under it, kept so that every decision and removal for the post
// uses the same read.
struct Thread {
    DocumentSnapshot comment;
    QList<DocumentSnapshot> replies;
};

// The forum: every post with its comments and their replies, read once.
QCoro::Task<void> forum(FirebaseFirestore admin, QList<DocumentSnapshot> posts, QString address)
{
    // Posts come from the list read in deleteAccountContent, so a post written after that read is
    // not looked at.
    for (const DocumentSnapshot &post : std::as_const(posts)) {
        QCoro::Task<QList<DocumentSnapshot>> readingComments
            = listing(post.reference().collection(QStringLiteral("answers")));
        const QList<DocumentSnapshot> comments = co_await readingComments;
        QList<Thread> threads;
        // othersWrote is set by any comment or reply not by the address; userWrote is also set by
        // a reply whose responseToEmail is the address, so a post where the user was only answered
        // still gets that field cleared.
        bool othersWrote = false;
        bool userWrote = isBy(post, address);
        for (const DocumentSnapshot &comment : comments) {
            QCoro::Task<QList<DocumentSnapshot>> readingReplies
                = listing(comment.reference().collection(QStringLiteral("responses")));
            QList<DocumentSnapshot> replies = co_await readingReplies;
            Thread thread { comment, std::move(replies) };
            othersWrote = othersWrote || !isBy(comment, address);
            userWrote = userWrote || isBy(comment, address);
            for (const DocumentSnapshot &reply : std::as_const(thread.replies)) {
                othersWrote = othersWrote || !isBy(reply, address);
                userWrote = userWrote || isBy(reply, address)
                    || firebase::isSameAddress(
                        reply.get(QStringLiteral("responseToEmail")).toString(), address);
            }
            threads.append(std::move(thread));
        }
        // A post the user neither wrote in nor was answered in is left untouched.
        if (!userWrote)
            continue;
        // Here every comment and reply is the user's, since othersWrote stayed false.
        if (isBy(post, address) && !othersWrote) {
            // The user's alone: the post goes with its comments, replies and like markers.
            QCoro::Task<QList<DocumentReference>> readingLikes = likeMarkers(post.reference());
            // The marker list starts the removal order: like markers, then each comment's replies
            // before the comment, and the post last, so children go before parents.
            QList<DocumentReference> docs = co_await readingLikes;
            for (const Thread &thread : std::as_const(threads)) {
                for (const DocumentSnapshot &reply : thread.replies)
                    docs.append(reply.reference());
                docs.append(thread.comment.reference());
            }
            docs.append(post.reference());
            QCoro::Task<void> removing = removeAll(admin, docs);
            co_await removing;
            continue;
        }
        // The post stays because someone else wrote under it; only its author fields and token are
        // cleared.
        if (isBy(post, address)) {
            QCoro::Task<void> writing = update(post.reference(), anonymous("token"));
            co_await writing;
        }
        for (const Thread &thread : std::as_const(threads)) {
            bool othersReplied = false;
            for (const DocumentSnapshot &reply : thread.replies)
                othersReplied = othersReplied || !isBy(reply, address);
            // Decided per comment: a user's comment goes with its replies when nobody else replied
            // to it. Example: a user comment with no replies at all is removed.
            if (isBy(thread.comment, address) && !othersReplied) {
                QList<DocumentReference> docs;
                for (const DocumentSnapshot &reply : thread.replies)
                    docs.append(reply.reference());
                docs.append(thread.comment.reference());
                QCoro::Task<void> removing = removeAll(admin, docs);
                co_await removing;
                continue;
            }
            // Someone else replied, so the comment stays, anonymous, while its replies are handled
            // one by one below.
            if (isBy(thread.comment, address)) {
                QCoro::Task<void> writing
                    = update(thread.comment.reference(), anonymous("authorDeviceToken"));
                co_await writing;
            }
            // For each reply, the address first leaves responseToEmail; then a reply by the user
            // is kept anonymous or removed.
            for (const DocumentSnapshot &reply : thread.replies) {
                if (firebase::isSameAddress(
                        reply.get(QStringLiteral("responseToEmail")).toString(), address)) {
                    QCoro::Task<void> writing
                        = update(reply.reference(), { { QStringLiteral("responseToEmail"), QString() } });
                    co_await writing;
                }
                if (!isBy(reply, address))
                    continue;
                // A reply someone else may have answered stays, anonymous; any other goes.
                bool answered = false;
                // Example: a user reply at 10:00 with another's reply at 10:05 stays anonymous; if
                // the only other reply is at 09:55, the user's reply is removed.
                for (const DocumentSnapshot &other : thread.replies)
                    answered = answered || (!isBy(other, address) && mayAnswer(other, reply));
                if (answered) {
                    QCoro::Task<void> writing = update(reply.reference(), anonymous("authorDeviceToken"));
                    co_await writing;
                } else {
                    QCoro::Task<void> removing = removeAll(admin, { reply.reference() });
                    co_await removing;
                }
            }
        }
    }
}

} // namespace

QCoro::Task<void> deleteAccountContent(
    FirebaseFirestore admin, QString address, QString uid, RecordingRemoval removeRecording)
{
    // Posts and poems are each listed once, and every later step works from these two lists.
    QCoro::Task<QList<DocumentSnapshot>> readingPosts = listing(admin.collection(kPosts));
    const QList<DocumentSnapshot> posts = co_await readingPosts;
    QCoro::Task<QList<DocumentSnapshot>> readingPoems = listing(admin.collection(QStringLiteral("poems")));
    const QList<DocumentSnapshot> poems = co_await readingPoems;

    // Likes go first, so the user's own marker is already gone when the markers of the user's
    // poems and posts are listed for removal below.
    for (const QList<DocumentSnapshot> *items : { &posts, &poems })
        for (const DocumentSnapshot &item : *items) {
            QCoro::Task<void> unliking = removeLike(admin, item, uid);
            co_await unliking;
        }

    // A poem by the user, approved or not, is removed together with the markers others left, the
    // markers before the poem.
    for (const DocumentSnapshot &poem : poems) {
        if (!isBy(poem, address))
            continue;
        QCoro::Task<QList<DocumentReference>> readingLikes = likeMarkers(poem.reference());
        QList<DocumentReference> docs = co_await readingLikes;
        docs.append(poem.reference());
        QCoro::Task<void> removing = removeAll(admin, docs);
        co_await removing;
        // The recording is removed after the poem document; an empty link or no removal callback
        // skips it, and a failure only logs a warning.
        const QString link = poem.get(QStringLiteral("mediaLink")).toString();
        if (!removeRecording || link.isEmpty())
            continue;
        try {
            QCoro::Task<void> removingRecording = removeRecording(QUrl(link));
            co_await removingRecording;
        } catch (const std::exception &e) {
            qCWarning(lcCommunity).noquote() << "A deleted poem's recording was not removed:" << e.what();
        }
    }

    // Each pair names a collection and the field that holds the address; the queries match that
    // field with exact equality.
    const std::pair<const char *, const char *> owned[] = {
        { "cleanings", "authorEmail" },
        { "reports/forum/reports", "authorEmail" },
        { "reports/poems/reports", "reporterEmail" },
        { "reports/users/reports", "userEmail" },
    };
    // Each collection's matches are removed before the next collection is queried; an error in any
    // removal stops the rest.
    for (const auto &[collection, field] : owned) {
        QCoro::Task<QList<DocumentSnapshot>> reading
            = listing(admin.collection(QString::fromLatin1(collection))
                          .whereEqualTo(QString::fromLatin1(field), address));
        QList<DocumentReference> docs;
        const QList<DocumentSnapshot> found = co_await reading;
        for (const DocumentSnapshot &doc : found)
            docs.append(doc.reference());
        QCoro::Task<void> removing = removeAll(admin, docs);
        co_await removing;
    }

    // The forum goes last, with the posts listed at the start; by then the user's likes on them
    // are already removed.
    QCoro::Task<void> answering = forum(admin, posts, address);
    co_await answering;
}

} // namespace norvind::backend::community
