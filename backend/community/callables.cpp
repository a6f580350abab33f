/*
 * Implements the signed-in callable functions for favourites, likes, forum removals and the user's
 * locale, plus an image-analysis function that always refuses. Each handler checks the caller
 * first, reads the payload as a map and validates every field it uses before building a document
 * path, and only then reads or writes the store. Errors reach the caller as FirebaseException
 * codes: unauthenticated, invalid-argument, permission-denied, not-found or unimplemented.
 * registerCallables binds each handler to one store under a name in its region; kRegistrations
 * lists the same names so that unregisterCallables can remove them.
 */
#include "callables.h"

#include "community_rules.h"
#include "forum_paths.h"

#include <firebase/identity.h>
#include <firebase/text_rules.h>
#include <firebase/write_batch.h>

#include <cmath>

namespace norvind::backend::community {

using firebase::CallableContext;
using firebase::CallerIdentity;
using firebase::DocumentData;
using firebase::DocumentReference;
using firebase::DocumentSnapshot;
using firebase::FieldValue;
using firebase::FirebaseException;
using firebase::FirebaseFirestore;

namespace {

// Path of the forum posts collection, shared by the likes and deletion handlers.
const QString kPosts = forumPostsPath();

// The favourites document of each favourite type code.
QString favouritesCategory(qint64 type)
{
    switch (type) {
    case 1:
        return QStringLiteral("korven");
    case 2:
        return QStringLiteral("selmir");
    case 3:
        return QStringLiteral("expressions");
    case 4:
        return QStringLiteral("proverbs");
    case 5:
        return QStringLiteral("poems");
    case 6:
        return QStringLiteral("custom_words");
    default:
        return QString();
    }
}

FirebaseException invalid(const QString &message)
{
    return FirebaseException(QStringLiteral("invalid-argument"), message);
}

FirebaseException denied()
{
    return FirebaseException(
        QStringLiteral("permission-denied"), QStringLiteral("The caller is not allowed to do this."));
}

const CallerIdentity &requireCaller(const CallableContext &context)
{
    // A call without an identity fails here before its payload is looked at. The reference
    // returned points into context, so it stays valid only while that context lives.
    if (!context.auth)
        throw FirebaseException(QStringLiteral("unauthenticated"),
            QStringLiteral("The function must be called while signed in."));
    return *context.auth;
}

QVariantMap payload(const QVariant &data)
{
    // Only a map passes: a JSON array, a string or no payload gives invalid-argument, so every
    // later value(key) reads from a map.
    if (data.metaType().id() != QMetaType::QVariantMap)
        throw invalid(QStringLiteral("The payload must be a map."));
    return data.toMap();
}

// A document id from the payload: one non-empty path segment, so that no payload reaches another
// document than the one it names.
QString idField(const QVariantMap &data, const QString &key)
{
    const QVariant v = data.value(key);
    QString id = v.toString();
    // The value must already be a string: the number 42 is rejected though it converts to "42".
    // Also rejected: "", "a/b", ".." and ids over 1500 characters.
    if (v.metaType().id() != QMetaType::QString || id.isEmpty() || id.contains(QLatin1Char('/'))
        || id == QLatin1String(".") || id == QLatin1String("..") || id.size() > 1500
        || !firebase::isPlainText(id))
        throw invalid(QStringLiteral("\"%1\" must be a document id.").arg(key));
    return id;
}

// The caller's own e-mail address, which must be the payload's "userEmail": the user documents are
// named by it, and a caller may only change its own.
QString callersOwnEmail(const CallerIdentity &caller, const QVariantMap &data)
{
    const QVariant v = data.value(QStringLiteral("userEmail"));
    // Presence and type are checked first, so a missing field is invalid-argument rather than
    // permission-denied.
    if (v.metaType().id() != QMetaType::QString || v.toString().isEmpty())
        throw invalid(QStringLiteral("\"userEmail\" must be an e-mail address."));
    QString own = verifiedAddress(caller);
    if (own.isEmpty() || own.compare(v.toString(), Qt::CaseInsensitive) != 0)
        throw denied();
    return own;
}

// The favourite type code of a payload value: an integer (a whole JSON number also counts), else 0.
qint64 typeCode(const QVariant &v)
{
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        // Integers pass as they are; a code outside 1 to 6 is rejected later through
        // favouritesCategory.
        return v.toLongLong();
    case QMetaType::Double: {
        const double d = v.toDouble();
        // Example: 3.0 gives 3, while 2.5, 7.0 and 0.0 give 0; a string such as "3" falls to
        // default and gives 0.
        return d >= 1 && d <= 6 && d == std::floor(d) ? qint64(d) : 0;
    }
    default:
        return 0;
    }
}

bool isAuthorOrAdmin(const CallerIdentity &caller, const QVariant &authorEmail)
{
    // Admins pass for any author; others only when authorEmail is their own address by
    // isCallersAddress.
    return caller.isAdmin() || isCallersAddress(caller, authorEmail);
}

QCoro::Task<QVariant> changeFavourite(
    FirebaseFirestore store, CallableContext context, QVariant data, bool add)
{
    // Checks run in order: signed in, map payload, own address, type code, id; the first failure
    // decides the error.
    const CallerIdentity &caller = requireCaller(context);
    const QVariantMap map = payload(data);
    const QString email = callersOwnEmail(caller, map);
    const QVariant type = map.value(QStringLiteral("typeOfFavourite"));
    const QString category = favouritesCategory(typeCode(type));
    if (category.isEmpty())
        throw invalid(QStringLiteral("\"typeOfFavourite\" must be a favourite type code from 1 to 6."));
    const QString id = idField(map, QStringLiteral("id"));
    // A one-element list, as arrayUnion and arrayRemove take lists: a save adds the id only when
    // absent and an unsave takes it out, so repeating either changes nothing in the
    // users/{email}/favourites/{category} document.
    const QVariantList ids { id };
    const DocumentReference doc = store.collection(QStringLiteral("users"))
                                      .doc(email)
                                      .collection(QStringLiteral("favourites"))
                                      .doc(category);
    // Named awaits (GCC 12): docs/ARCHITECTURE.md.
    const DocumentData change { { QStringLiteral("ids"),
        add ? FieldValue::arrayUnion(ids) : FieldValue::arrayRemove(ids) } };
    auto writing = doc.set(change, firebase::SetOptions { true });
    co_await writing;
    // A null QVariant is the successful answer of calls that return nothing.
    co_return QVariant();
}

// The document, read; "not-found" (with the message given) when it does not exist.
QCoro::Task<DocumentSnapshot> existing(DocumentReference doc, QString missing)
{
    auto reading = doc.get();
    DocumentSnapshot snapshot = co_await reading;
    if (!snapshot.exists())
        throw FirebaseException(QStringLiteral("not-found"), missing);
    co_return snapshot;
}

// One marker per user who likes an item, under the item's "likes": a second like or an unlike
// without a like changes nothing, so the count is the number of users who like the item. The marker
// and the count change in one transaction, whose existence checks hold across processes and servers.
// The answer says whether the user now likes the item and the item's count: a device that did not
// know of a like the user gave elsewhere shows what the server holds.
QCoro::Task<QVariant> changeLikes(
    FirebaseFirestore store, DocumentReference item, DocumentSnapshot snapshot, QString uid, bool like)
{
    // The marker is keyed by uid, which makes it one per user and lets the create below fail on a
    // second like.
    const DocumentReference marker = item.collection(QStringLiteral("likes")).doc(uid);
    firebase::WriteBatch batch(store);
    if (like) {
        const DocumentData likedAt { { QStringLiteral("likedAt"), FieldValue::serverTimestamp() } };
        const DocumentData raise { { QStringLiteral("likes"), FieldValue::increment(qint64(1)) } };
        // create fails with already-exists when the marker is there, and the count's increment, in
        // the same batch, is not applied either.
        batch.create(marker, likedAt).update(item, raise);
    } else {
        // Never below 0, also for a count that was already off.
        const qint64 likes = snapshot.get(QStringLiteral("likes")).toLongLong();
        const DocumentData lower { { QStringLiteral("likes"),
            likes > 0 ? FieldValue::increment(qint64(-1)) : QVariant(qint64(0)) } };
        // The empty update fails with "not-found" when the marker is gone.
        batch.update(marker, {}).remove(marker).update(item, lower);
    }
    try {
        auto committing = batch.commit();
        co_await committing;
    } catch (const FirebaseException &error) {
        // Each branch swallows only its own refusal, already-exists when liking and not-found when
        // unliking; any other code, including the other branch's, is rethrown.
        const QString expected = like ? QStringLiteral("already-exists") : QStringLiteral("not-found");
        if (error.code() != expected)
            throw;
    }
    // The item is read again after the commit, so the count returned includes likes by others
    // meanwhile. Example: count 3, a first like answers liked true and likes 4; a repeated like
    // writes nothing and gives the same answer.
    auto reading = item.get();
    const DocumentSnapshot after = co_await reading;
    co_return QVariantMap { { QStringLiteral("liked"), like },
        { QStringLiteral("likes"), after.get(QStringLiteral("likes")).toLongLong() } };
}

QCoro::Task<QVariant> changePoemLikes(
    FirebaseFirestore store, CallableContext context, QVariant data, bool like)
{
    const CallerIdentity caller = requireCaller(context);
    const QString poemId = idField(payload(data), QStringLiteral("poemId"));
    const DocumentReference poem = store.collection(QStringLiteral("poems")).doc(poemId);
    auto reading = existing(poem, QStringLiteral("No such poem."));
    const DocumentSnapshot snapshot = co_await reading;
    // Users are shown approved poems only; a pending one is not theirs to like or unlike.
    if (snapshot.get(QStringLiteral("isApproved")) != QVariant(true))
        throw denied();
    // The snapshot is handed on so the unlike branch can floor the count from what was just read.
    auto changing = changeLikes(store, poem, snapshot, caller.uid, like);
    co_return co_await changing;
}

QCoro::Task<QVariant> changePostLikes(
    FirebaseFirestore store, CallableContext context, QVariant data, bool like)
{
    const CallerIdentity caller = requireCaller(context);
    const QString postId = idField(payload(data), QStringLiteral("postId"));
    // Posts have no approval check: any existing post can be liked by a signed-in user.
    const DocumentReference post = store.collection(kPosts).doc(postId);
    auto reading = existing(post, QStringLiteral("No such post."));
    const DocumentSnapshot snapshot = co_await reading;
    auto changing = changeLikes(store, post, snapshot, caller.uid, like);
    co_return co_await changing;
}

QCoro::Task<QVariant> deletePost(FirebaseFirestore store, CallableContext context, QVariant data)
{
    const CallerIdentity caller = requireCaller(context);
    const QString postId = idField(payload(data), QStringLiteral("postId"));
    const DocumentReference post = store.collection(kPosts).doc(postId);
    auto reading = existing(post, QStringLiteral("No such post."));
    const DocumentSnapshot snapshot = co_await reading;
    // The author is read from the stored post, not the payload, so a payload cannot name itself
    // the author.
    if (!isAuthorOrAdmin(caller, snapshot.get(QStringLiteral("authorEmail"))))
        throw denied();
    // Its comments, replies and like markers go in the same transaction (community_triggers.cpp).
    auto removing = post.remove();
    co_await removing;
    co_return QVariant();
}

QCoro::Task<QVariant> deleteComment(FirebaseFirestore store, CallableContext context, QVariant data)
{
    const CallerIdentity caller = requireCaller(context);
    const QVariantMap map = payload(data);
    const QString postId = idField(map, QStringLiteral("postId"));
    const QString commentId = idField(map, QStringLiteral("commentId"));
    // Both ids are validated, so the path stays inside {posts}/{postId}/answers/{commentId}.
    const DocumentReference comment
        = store.collection(kPosts).doc(postId).collection(QStringLiteral("answers")).doc(commentId);
    auto reading = existing(comment, QStringLiteral("No such comment."));
    const DocumentSnapshot snapshot = co_await reading;
    if (!isAuthorOrAdmin(caller, snapshot.get(QStringLiteral("authorEmail"))))
        throw denied();
    // Its replies go in the same transaction (community_triggers.cpp).
    auto removing = comment.remove();
    co_await removing;
    co_return QVariant();
}

QCoro::Task<QVariant> deleteSubComment(FirebaseFirestore store, CallableContext context, QVariant data)
{
    const CallerIdentity caller = requireCaller(context);
    const QVariantMap map = payload(data);
    const QString postId = idField(map, QStringLiteral("postId"));
    const QString commentId = idField(map, QStringLiteral("commentId"));
    const QString replyId = idField(map, QStringLiteral("subCommentId"));
    // Three validated ids reach {posts}/{postId}/answers/{commentId}/responses/{replyId}; a wrong
    // id at any level ends in not-found.
    const DocumentReference reply = store.collection(kPosts)
                                        .doc(postId)
                                        .collection(QStringLiteral("answers"))
                                        .doc(commentId)
                                        .collection(QStringLiteral("responses"))
                                        .doc(replyId);
    auto reading = existing(reply, QStringLiteral("No such reply."));
    const DocumentSnapshot snapshot = co_await reading;
    if (!isAuthorOrAdmin(caller, snapshot.get(QStringLiteral("authorEmail"))))
        throw denied();
    auto removing = reply.remove();
    co_await removing;
    co_return QVariant();
}

QCoro::Task<QVariant> updateUserLocale(FirebaseFirestore store, CallableContext context, QVariant data)
{
    const CallerIdentity &caller = requireCaller(context);
    const QVariantMap map = payload(data);
    const QString email = callersOwnEmail(caller, map);
    const QVariant locale = map.value(QStringLiteral("locale"));
    // Example: "en-GB" passes; a number, an empty string or a value over 35 characters gives
    // invalid-argument.
    if (locale.metaType().id() != QMetaType::QString || locale.toString().isEmpty()
        || locale.toString().size() > 35 || !firebase::isPlainText(locale.toString()))
        throw invalid(QStringLiteral("\"locale\" must be a language code."));
    // The user document is named by the verified address from callersOwnEmail; set writes the
    // locale even when the document does not exist yet.
    const DocumentReference user = store.collection(QStringLiteral("users")).doc(email);
    const DocumentData change { { QStringLiteral("locale"), locale.toString() } };
    auto writing = user.set(change, firebase::SetOptions { true });
    co_await writing;
    co_return QVariant();
}

QCoro::Task<QVariant> analyzeImageCallable(CallableContext context, QVariant)
{
    // Sign-in is checked first, so an anonymous caller gets unauthenticated rather than
    // unimplemented.
    requireCaller(context);
    throw FirebaseException(QStringLiteral("unimplemented"),
        QStringLiteral("Image analysis needs a hosted service: no vision model runs on "
                       "this machine."));
    // Never reached; the co_return is what makes this function a coroutine returning a Task.
    co_return QVariant();
}

// A region and callable name, as given to registerCallable.
struct Registration {
    const char *region;
    const char *name;
};
// Mirrors the names registered in registerCallables; a callable left out here stays registered
// after unregisterCallables.
const Registration kRegistrations[] = {
    { kCallablesRegion, "saveUserFavourite" },
    { kCallablesRegion, "unSaveUserFavourite" },
    { kCallablesRegion, "onIncrementPoemLikes" },
    { kCallablesRegion, "onDecrementPoemLikes" },
    { kCallablesRegion, "onIncrementPostLikes" },
    { kCallablesRegion, "onDecrementPostLikes" },
    { kCallablesRegion, "deletePost" },
    { kCallablesRegion, "deleteComment" },
    { kCallablesRegion, "deleteSubComment" },
    { kCallablesRegion, "updateUserLocale" },
    { kImageAnalysisRegion, "analyzeImageCallable" },
};

} // namespace

void registerCallables(const FirebaseFirestore &store)
{
    using Handler = QCoro::Task<QVariant> (*)(FirebaseFirestore, CallableContext, QVariant);
    // bind fits handlers of the Handler shape; the like and favourite handlers take an extra flag
    // and get their own lambdas instead.
    const auto bind = [store](Handler handler) {
        // The store is captured by value, so each registered callable holds its own
        // FirebaseFirestore rather than the argument.
        return [store, handler](CallableContext context, QVariant data) {
            return handler(store, std::move(context), std::move(data));
        };
    };
    const auto region = QString::fromLatin1(kCallablesRegion);
    firebase::registerCallable(
        region, QStringLiteral("saveUserFavourite"), [store](CallableContext c, QVariant d) {
            return changeFavourite(store, std::move(c), std::move(d), true);
        });
    firebase::registerCallable(
        region, QStringLiteral("unSaveUserFavourite"), [store](CallableContext c, QVariant d) {
            return changeFavourite(store, std::move(c), std::move(d), false);
        });
    firebase::registerCallable(
        region, QStringLiteral("onIncrementPoemLikes"), [store](CallableContext c, QVariant d) {
            return changePoemLikes(store, std::move(c), std::move(d), true);
        });
    firebase::registerCallable(
        region, QStringLiteral("onDecrementPoemLikes"), [store](CallableContext c, QVariant d) {
            return changePoemLikes(store, std::move(c), std::move(d), false);
        });
    firebase::registerCallable(
        region, QStringLiteral("onIncrementPostLikes"), [store](CallableContext c, QVariant d) {
            return changePostLikes(store, std::move(c), std::move(d), true);
        });
    firebase::registerCallable(
        region, QStringLiteral("onDecrementPostLikes"), [store](CallableContext c, QVariant d) {
            return changePostLikes(store, std::move(c), std::move(d), false);
        });
    firebase::registerCallable(region, QStringLiteral("deletePost"), bind(&deletePost));
    firebase::registerCallable(region, QStringLiteral("deleteComment"), bind(&deleteComment));
    firebase::registerCallable(region, QStringLiteral("deleteSubComment"), bind(&deleteSubComment));
    firebase::registerCallable(region, QStringLiteral("updateUserLocale"), bind(&updateUserLocale));
    // analyzeImageCallable takes no store, so it is registered directly, in its own region.
    firebase::registerCallable(QString::fromLatin1(kImageAnalysisRegion),
        QStringLiteral("analyzeImageCallable"), &analyzeImageCallable);
}

void unregisterCallables()
{
    // Each entry is unregistered with its own region, so the image-analysis callable is removed
    // from kImageAnalysisRegion.
    for (const Registration &r : kRegistrations)
        firebase::unregisterCallable(QString::fromLatin1(r.region), QString::fromLatin1(r.name));
}

} // namespace norvind::backend::community
