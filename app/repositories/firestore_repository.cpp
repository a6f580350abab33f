/*
 * Writes and reads forum posts, comments, reports, cleanings, poem moderation, favourites and user
 * counters in the document store, with post likes going through backend callables. Anonymous
 * helpers read the signed-in user and the device token from session() and fill author fields,
 * writing null or a placeholder address when there is none. Writes fail in three styles: succeeded
 * turns any exception into false, addReport shows store errors and lets others through, and
 * addComment returns none. Reads and like changes let their errors reach the caller. Every call
 * goes to the default store, functions and storage instances.
 */
#include "repositories/firestore_repository.h"

#include "models/model_error.h"
#include "records/forum/post.h"
#include "utils/globals.h"
#include "utils/utils.h"

#include <community/forum_paths.h>
#include <firebase/firestore.h>
#include <firebase/functions.h>
#include <firebase/storage.h>

#include <QLoggingCategory>
#include <QPair>
#include <QUrl>

namespace norvind::app {

using backend::community::kForumLanguage;
using firebase::CollectionReference;
using firebase::DocumentData;
using firebase::DocumentReference;
using firebase::DocumentSnapshot;
using firebase::FieldValue;
using firebase::FirebaseException;
using firebase::FirebaseFirestore;
using firebase::FirebaseStorage;
using firebase::QuerySnapshot;
using firebase::StorageReference;

Q_LOGGING_CATEGORY(lcRepository, "norvind.app.repositories")

// Named awaits (GCC 12): docs/ARCHITECTURE.md.

namespace {

// Computed once at static initialization; every post, comment and reply path here starts with it.
const QString kPosts = backend::community::forumPostsPath();
// The callables' time-out of the functions repository.
constexpr std::chrono::milliseconds kLikeTimeout { 5000 };

// An explicit null value, distinct from an invalid QVariant.
QVariant null()
{
    return QVariant::fromValue(nullptr);
}

std::optional<SessionUser> user()
{
    // Read afresh on each call, so a sign-in or sign-out affects the next write.
    return session().signedInUser;
}

QString displayName()
{
    const auto u = user();
    return u ? u->displayName : QString();
}

QString email()
{
    const auto u = user();
    return u ? u->email : QString();
}

// An empty address, as with no signed-in user, becomes the placeholder, so anonymous posts,
// reports and cleanings share one author address.
QString emailOrPlaceholder()
{
    const QString e = email();
    return e.isEmpty() ? Post::placeholderAuthorEmail() : e;
}

QVariant textOrNull(const QString &text)
{
    // An empty text is written as null, e.g. the default empty commentId of a post report.
    return text.isEmpty() ? null() : QVariant(text);
}

QVariant deviceToken()
{
    const auto &token = session().currentDeviceToken;
    // A device without a token writes null for the token field.
    return token ? QVariant(*token) : null();
}

// Runs a write made by the factory (which may itself fail, e.g. without a store); true when it
// succeeded.
template <typename Make> QCoro::Task<bool> succeeded(Make make)
{
    // make() runs inside the try, so both an error while building the task and one while awaiting
    // it give false.
    bool ok = true;
    try {
        auto writing = make();
        co_await writing;
    } catch (...) {
        ok = false;
    }
    co_return ok;
}

QCoro::Task<> addDocument(QString collection, DocumentData data)
{
    // Adds under a generated id; the new document's reference is not used.
    const CollectionReference target = FirebaseFirestore::instance().collection(collection);
    auto adding = target.add(std::move(data));
    co_await adding;
}

QCoro::Task<> updateDocument(QString path, DocumentData data)
{
    const DocumentReference target = FirebaseFirestore::instance().doc(path);
    auto updating = target.update(std::move(data));
    co_await updating;
}

QCoro::Task<> deleteDocument(QString path)
{
    const DocumentReference target = FirebaseFirestore::instance().doc(path);
    auto removing = target.remove();
    co_await removing;
}

// A comment or reply written by the signed-in user; none when the write failed.
QCoro::Task<std::optional<Comment>> addComment(
    QString collection, DocumentData data, QString postId, std::optional<QString> parentCommentId)
{
    std::optional<Comment> written;
    try {
        const CollectionReference target = FirebaseFirestore::instance().collection(collection);
        // data is copied into add, not moved, because its "content" is read again below to fill
        // the returned comment.
        auto adding = target.add(data);
        const DocumentReference doc = co_await adding;
        // The Comment is built from what was sent, not read back. Its createdAt is therefore the
        // device's time, while the stored field holds the server's timestamp.
        Comment c;
        const QString name = displayName();
        // Author and authorEmail stay at their defaults when the writer has no name or address,
        // matching the nulls commentFields stored.
        if (!name.isEmpty())
            c.author = name;
        c.content = data.value(QStringLiteral("content")).toString();
        c.postId = postId;
        c.id = doc.id();
        // A new comment or reply starts with no replies.
        c.nbReplies = 0;
        const QString address = email();
        if (!address.isEmpty())
            c.authorEmail = address;
        c.createdAt = QDateTime::currentDateTime();
        c.parentCommentId = parentCommentId;
        written = std::move(c);
    } catch (const FirebaseException &e) {
        // Only a store refusal shows an error; other store codes and any other exception return
        // none silently.
        if (e.code() == QLatin1String("permission-denied"))
            Utils::showError(QStringLiteral("An error have occured"));
    } catch (...) { }
    co_return written;
}

DocumentData commentFields(const QString &content)
{
    return {
        { QStringLiteral("author"), textOrNull(displayName()) },
        { QStringLiteral("content"), content },
        { QStringLiteral("authorEmail"), textOrNull(email()) },
        { QStringLiteral("createdAt"), FieldValue::serverTimestamp() },
        { QStringLiteral("authorDeviceToken"), deviceToken() },
        { QStringLiteral("likes"), qint64(0) },
    };
}

// Every document-store error is shown (false); any other error reaches the caller.
QCoro::Task<bool> addReport(QString collection, DocumentData data)
{
    try {
        auto adding = addDocument(collection, std::move(data));
        co_await adding;
    } catch (const FirebaseException &e) {
        // "permission-denied" gets its own text; every other store code shares one.
        Utils::showError(e.code() == QLatin1String("permission-denied")
                ? QStringLiteral("You're not allowed to do this action")
                : QStringLiteral("An error have occured"));
        co_return false;
    }
    co_return true;
}

// A post's likes are counted per user by the backend, which records who likes what; the store
// refuses a client's own change of the count.
QCoro::Task<LikeAnswer> changePostLikes(QString function, QString postId, bool like)
{
    // The callable is built on each call, in the same region with kLikeTimeout. Nothing catches
    // here, so a time-out or backend error reaches the caller.
    const firebase::HttpsCallable callable
        = firebase::FirebaseFunctions::instanceFor(QStringLiteral("europe-central2"))
              .httpsCallable(function, firebase::HttpsCallableOptions { kLikeTimeout });
    auto calling = callable.call(QVariantMap { { QStringLiteral("postId"), postId } });
    const firebase::HttpsCallableResult result = co_await calling;
    // The flag tells LikeAnswer::of which change was asked for, alongside the backend's reply.
    co_return LikeAnswer::of(result.data, like);
}

// Removes the recording the deleted poem linked to, an object of the configured storage, unless
// another poem links to it too. A failure leaves the object; the submission is gone either way.
QCoro::Task<> removeRecording(QString mediaLink)
{
    try {
        // An error while parsing the link, counting or removing is logged at debug level and
        // leaves the object in place.
        const StorageReference object = FirebaseStorage::instance().refFromURL(QUrl(mediaLink));
        // Runs after the submission's document is deleted, so any match is another poem: e.g. a
        // count of 1 keeps the shared recording, 0 removes it.
        auto counting = FirebaseFirestore::instance()
                            .collection(QStringLiteral("poems"))
                            .whereEqualTo(QStringLiteral("mediaLink"), mediaLink)
                            .count();
        const qint64 others = co_await counting;
        if (others > 0)
            co_return;
        auto removing = object.remove();
        co_await removing;
    } catch (const std::exception &e) {
        qCDebug(lcRepository) << "the recording stays:" << e.what();
    }
}

} // namespace

FirestoreRepository &FirestoreRepository::instance()
{
    static FirestoreRepository *repository = new FirestoreRepository; // kept until exit
    return *repository;
}

QCoro::Task<bool> FirestoreRepository::addQuestion(QString content)
{
    const QString name = displayName();
    // A post without a name is signed "Unknown" rather than null, unlike comments.
    DocumentData data {
        { QStringLiteral("author"), name.isEmpty() ? QStringLiteral("Unknown") : name },
        { QStringLiteral("createdAt"), FieldValue::serverTimestamp() },
        { QStringLiteral("content"), content },
        { QStringLiteral("nbComments"), qint64(0) },
        { QStringLiteral("language"), QString::fromLatin1(kForumLanguage) },
        { QStringLiteral("authorEmail"), emailOrPlaceholder() },
        { QStringLiteral("token"), deviceToken() },
        { QStringLiteral("likes"), qint64(0) },
    };
    // The lambda captures data by value, so the map lives in the closure until succeeded calls it.
    auto writing = succeeded([data] { return addDocument(kPosts, data); });
    co_return co_await writing;
}

QCoro::Task<QDateTime> FirestoreRepository::getLastChangesInForum()
{
    // One document per forum language; only this build's forum language is read.
    const DocumentReference doc = FirebaseFirestore::instance().doc(
        QStringLiteral("lastlyAddedQuestions/") + QLatin1String(kForumLanguage));
    auto reading = doc.get();
    const DocumentSnapshot snapshot = co_await reading;
    const QVariant timestamp = snapshot.get(QStringLiteral("timestamp"));
    // An absent field throws as missing; a value of any other type, such as text, throws as not a
    // time stamp.
    if (!timestamp.isValid())
        throw ModelError(QStringLiteral("timestamp"), QStringLiteral("missing"));
    if (timestamp.metaType().id() != QMetaType::QDateTime)
        throw ModelError(QStringLiteral("timestamp"), QStringLiteral("not a time stamp"));
    co_return timestamp.toDateTime();
}

QCoro::Task<UserFavourites> FirestoreRepository::getUserFavourites()
{
    const QString address = email();
    // Without a signed-in user no favourites are read.
    if (address.isEmpty())
        co_return UserFavourites::empty();
    const CollectionReference favourites = FirebaseFirestore::instance()
                                               .collection(QStringLiteral("users"))
                                               .doc(address)
                                               .collection(QStringLiteral("favourites"));
    auto reading = favourites.get();
    const QuerySnapshot snapshot = co_await reading;
    // An empty collection gives the same empty favourites as no user.
    if (snapshot.empty())
        co_return UserFavourites::empty();
    QList<QPair<QString, QVariantMap>> documents;
    // Each document's id goes with its data, since fromDocuments receives both.
    for (const DocumentSnapshot &doc : snapshot.docs())
        documents.append({ doc.id(), doc.data() });
    co_return UserFavourites::fromDocuments(documents);
}

QCoro::Task<std::optional<UserStats>> FirestoreRepository::getUserStats(QString email)
{
    const DocumentReference doc
        = FirebaseFirestore::instance().collection(QStringLiteral("users")).doc(email);
    auto reading = doc.get();
    const DocumentSnapshot snapshot = co_await reading;
    // A missing user document gives none rather than throwing; errors of the read itself reach the
    // caller.
    if (!snapshot.exists())
        co_return std::nullopt;
    co_return UserStats::fromMap(snapshot.data());
}

QCoro::Task<std::optional<Comment>> FirestoreRepository::addCommentToQuestion(QString postId, QString content)
{
    // Comments go into the post's "answers" collection; no parent id marks a top-level comment.
    auto adding = addComment(kPosts + QLatin1Char('/') + postId + QStringLiteral("/answers"),
        commentFields(content), postId, std::nullopt);
    co_return co_await adding;
}

QCoro::Task<std::optional<Comment>> FirestoreRepository::addResponseToComment(
    QString postId, QString commentId, QString content, QString responseToEmail)
{
    DocumentData data = commentFields(content);
    // Only replies carry responseToEmail. They go under the comment's "responses", e.g. post p1
    // and comment c1 give kPosts + "/p1/answers/c1/responses".
    data.insert(QStringLiteral("responseToEmail"), responseToEmail);
    const QString collection = kPosts + QLatin1Char('/') + postId + QStringLiteral("/answers/") + commentId
        + QStringLiteral("/responses");
    // commentId becomes the returned reply's parentCommentId.
    auto adding = addComment(collection, data, postId, commentId);
    co_return co_await adding;
}

QCoro::Task<LikeAnswer> FirestoreRepository::incrementLikesOfQuestion(QString postId)
{
    auto liking = changePostLikes(QStringLiteral("onIncrementPostLikes"), postId, true);
    co_return co_await liking;
}

QCoro::Task<LikeAnswer> FirestoreRepository::decrementLikesOfQuestion(QString postId)
{
    auto unliking = changePostLikes(QStringLiteral("onDecrementPostLikes"), postId, false);
    co_return co_await unliking;
}

QCoro::Task<bool> FirestoreRepository::setReportCommentOrQuestion(
    QString content, QString language, QString postId, QString commentId, QString parentId)
{
    // Empty ids become null: a post report has both null, and a comment report has only parentId
    // null.
    DocumentData data {
        { QStringLiteral("commentId"), textOrNull(commentId) },
        { QStringLiteral("parentId"), textOrNull(parentId) },
        { QStringLiteral("questionId"), postId },
        { QStringLiteral("language"), language },
        { QStringLiteral("content"), content },
        { QStringLiteral("authorEmail"), emailOrPlaceholder() },
        { QStringLiteral("date"), QDateTime::currentDateTimeUtc() },
        { QStringLiteral("isReviewed"), false },
        { QStringLiteral("deviceToken"), deviceToken() },
    };
    // Reports of forum content, users and poems each go to their own collection under "reports".
    auto reporting = addReport(QStringLiteral("reports/forum/reports"), data);
    co_return co_await reporting;
}

QCoro::Task<bool> FirestoreRepository::reportUser(QString email)
{
    auto reporting
        = addReport(QStringLiteral("reports/users/reports"), { { QStringLiteral("userEmail"), email } });
    co_return co_await reporting;
}

QCoro::Task<bool> FirestoreRepository::reportPoem(QString poemId, QString title)
{
    DocumentData data {
        { QStringLiteral("poemId"), poemId },
        { QStringLiteral("title"), title },
        { QStringLiteral("reporterEmail"), emailOrPlaceholder() },
    };
    auto reporting = addReport(QStringLiteral("reports/poems/reports"), std::move(data));
    co_return co_await reporting;
}

QCoro::Task<bool> FirestoreRepository::setNewClean(QString russian, QString chechen)
{
    DocumentData data {
        { QStringLiteral("russian"), russian },
        { QStringLiteral("isReviewed"), false },
        { QStringLiteral("chechen"), chechen },
        { QStringLiteral("authorEmail"), emailOrPlaceholder() },
        { QStringLiteral("deviceToken"), deviceToken() },
        { QStringLiteral("date"), FieldValue::serverTimestamp() },
    };
    // data is captured by value, so the map outlives this frame while the write runs.
    auto writing = succeeded([data] { return addDocument(QStringLiteral("cleanings"), data); });
    co_return co_await writing;
}

QCoro::Task<bool> FirestoreRepository::setCleanReviewed(QString id)
{
    // Only isReviewed changes; the cleaning's other fields stay as written.
    auto writing = succeeded([id] {
        return updateDocument(QStringLiteral("cleanings/") + id, { { QStringLiteral("isReviewed"), true } });
    });
    co_return co_await writing;
}

QCoro::Task<bool> FirestoreRepository::deleteClean(QString id)
{
    auto writing = succeeded([id] { return deleteDocument(QStringLiteral("cleanings/") + id); });
    co_return co_await writing;
}

QCoro::Task<bool> FirestoreRepository::acceptPoemSubmission(QString id)
{
    auto writing = succeeded([id] {
        // Accepting a submission only sets isApproved; the document stays in "poems".
        return updateDocument(QStringLiteral("poems/") + id, { { QStringLiteral("isApproved"), true } });
    });
    co_return co_await writing;
}

QCoro::Task<bool> FirestoreRepository::deletePoemSubmission(QString id)
{
    // The recording's address is read before the document goes.
    QString mediaLink;
    try {
        // A failed read leaves mediaLink empty, so the poem is still deleted but no recording is
        // removed.
        const DocumentReference doc = FirebaseFirestore::instance().doc(QStringLiteral("poems/") + id);
        auto reading = doc.get();
        const DocumentSnapshot snapshot = co_await reading;
        mediaLink = snapshot.get(QStringLiteral("mediaLink")).toString();
    } catch (...) { }
    auto writing = succeeded([id] { return deleteDocument(QStringLiteral("poems/") + id); });
    const bool deleted = co_await writing;
    // The recording is considered only after the document is gone, so the count in removeRecording
    // sees other poems only. Its failure does not change the result.
    if (deleted && !mediaLink.isEmpty()) {
        auto removing = removeRecording(mediaLink);
        co_await removing;
    }
    co_return deleted;
}

} // namespace norvind::app
