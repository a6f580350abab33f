// Triggers keeping the community's derived values: a comment changes its question's "nbComments",
// a reply its comment's "nbReplies", and both the author's "nbComments"; a question changes its
// author's "nbQuestions" and "lastlyAddedQuestions"/<language> "timestamp"; an approved poem its
// submitter's "nbPoems". New questions and approved poems are announced on their topics; an accepted
// cleaning pair is told to its author alone, on the topic of the author's own devices. A deleted
// question, comment or poem takes what is filed under it in its own transaction.
//
// The counters move in the write's own transaction. The newest question's time moves after it, one
// write at a time per process for all the questions made meanwhile: every question changes that
// one document, and in the questions' transactions each would wait for the previous one's commit.
// That write keeps the later of the stored and the new time in its own transaction.
//
// The forum has one language: only its documents are watched, and its questions go to the forum's
// own topic, never to one named by a path segment (anyone may choose those).
#include "community_triggers.h"

#include "account_deletion.h"
#include "community_rules.h"

#include <firebase/published_messages.h>
#include <firebase/store_hooks.h>

#include <QDebug>

#include <coroutine>
#include <memory>
#include <optional>
#include <vector>

namespace norvind::backend::community {

namespace {

using firebase::DocumentData;
using firebase::FieldValue;
using firebase::FirebaseException;
using firebase::FirebaseFirestore;
using firebase::WriteEvent;

const QString kForumPosts = forumPostsPath();
const QString kForumTopic = QString::fromLatin1("chechen");

// Longest notification texts, in characters: a notification shows a line or two, and the service
// carries a few kilobytes at most.
constexpr qsizetype kTitleMax = 100;
constexpr qsizetype kBodyMax = 500;

// The text without NULs (a NUL ends the text where it is shown) cut to max characters, never inside
// a surrogate pair, with an ellipsis when cut.
QString notificationText(QString text, qsizetype max)
{
    text.remove(QChar(u'\0'));
    const QList<uint> characters = QStringView(text).toUcs4();
    if (characters.size() <= max)
        return text;
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(characters.constData()), max - 1)
        + QChar(u'\u2026');
}

// Named awaits (GCC 12): docs/ARCHITECTURE.md.

// Counters move in the transaction of the write that moves them (transaction triggers): a process
// killed between the two can no longer leave a count behind its documents. A counter of a document
// that is gone stays gone.
firebase::WriteRequest bump(const QString &path, const QString &field, qint64 delta)
{
    firebase::WriteRequest write;
    write.kind = firebase::WriteKind::Update;
    write.path = path;
    write.data.insert(field, FieldValue::increment(delta));
    return write;
}

QString userPath(const QVariant &email)
{
    return QString::fromLatin1("users/") + email.toString();
}

bool hasUserAddress(const std::optional<DocumentData> &data)
{
    if (!data)
        return false;
    const QString email = data->value(QString::fromLatin1("authorEmail")).toString();
    // An address that is not one segment cannot name a user document.
    return !email.isEmpty() && !email.contains(QLatin1Char('/'));
}

const std::optional<DocumentData> &present(const WriteEvent &event)
{
    return event.after ? event.after : event.before;
}

// A comment or a reply moves a count of the document it is filed under and its author's
// "nbComments".
QList<firebase::WriteRequest> countAnswer(const WriteEvent &event, const QString &under, const QString &field)
{
    QList<firebase::WriteRequest> writes;
    if (event.isUpdate())
        return writes;
    const qint64 delta = event.isCreate() ? 1 : -1;
    writes.append(bump(under, field, delta));
    if (hasUserAddress(present(event)))
        writes.append(bump(userPath(present(event)->value(QString::fromLatin1("authorEmail"))),
            QString::fromLatin1("nbComments"), delta));
    return writes;
}

QList<firebase::WriteRequest> countComment(const WriteEvent &event)
{
    return countAnswer(event,
        kForumPosts + QLatin1Char('/') + event.params.value(QString::fromLatin1("postId")),
        QString::fromLatin1("nbComments"));
}

QList<firebase::WriteRequest> countReply(const WriteEvent &event)
{
    return countAnswer(event,
        QString::fromLatin1("%1/%2/answers/%3")
            .arg(kForumPosts, event.params.value(QString::fromLatin1("postId")),
                event.params.value(QString::fromLatin1("commentId"))),
        QString::fromLatin1("nbReplies"));
}

// What is filed under a deleted post, comment or poem (comments, replies, like markers) goes in the
// deletion's own transaction, with the counters each moved: nothing can be left under a document that
// is gone, nor half of it after a kill.
QList<firebase::WriteRequest> removeWhatIsUnder(const WriteEvent &event)
{
    if (!event.isDelete())
        return {};
    return { firebase::WriteRequest { firebase::WriteKind::DeleteTree, event.path, {} } };
}

QList<firebase::WriteRequest> countQuestion(const WriteEvent &event)
{
    QList<firebase::WriteRequest> writes;
    if (event.isUpdate())
        return writes;
    if (hasUserAddress(present(event)))
        writes.append(bump(userPath(present(event)->value(QString::fromLatin1("authorEmail"))),
            QString::fromLatin1("nbQuestions"), event.isCreate() ? 1 : -1));
    return writes;
}

// "lastlyAddedQuestions"/<language> "timestamp" brought up to the newest question's time. The store
// keeps the larger time in the write's own transaction, so writers in other processes never move it
// back. Questions made while a write is under way join the next one, which covers them all: every
// write locks that one document. A failed write fails its questions' triggers, whose recorded work
// then runs again.
class NewestQuestionTime : public std::enable_shared_from_this<NewestQuestionTime> {
public:
    explicit NewestQuestionTime(FirebaseFirestore admin)
        : admin_(std::move(admin))
    { }

    QCoro::Task<void> reach(QDateTime time)
    {
        if (!next_)
            next_ = std::make_shared<Round>();
        const std::shared_ptr<Round> round = next_;
        if (!round->target.isValid() || round->target < time)
            round->target = time;
        if (!writing_)
            write();
        Waiting waiting { round };
        co_await waiting;
        if (round->error)
            throw *round->error;
    }

private:
    struct Round {
        QDateTime target;
        bool done = false;
        std::optional<FirebaseException> error;
        std::vector<std::coroutine_handle<>> waiting;
    };
    struct Waiting {
        std::shared_ptr<Round> round;
        bool await_ready() const noexcept { return round->done; }
        void await_suspend(std::coroutine_handle<> handle) { round->waiting.push_back(handle); }
        void await_resume() const noexcept { }
    };

    // Writes the rounds one after another while questions keep joining them.
    QCoro::Task<void> write()
    {
        const std::shared_ptr<NewestQuestionTime> self = shared_from_this();
        writing_ = true;
        const firebase::DocumentReference doc
            = admin_.doc(QString::fromLatin1("lastlyAddedQuestions/") + QLatin1String(kForumLanguage));
        while (next_) {
            const std::shared_ptr<Round> round = std::exchange(next_, {});
            try {
                QCoro::Task<void> writing
                    = doc.set({ { QString::fromLatin1("timestamp"), FieldValue::maximum(round->target) } },
                        firebase::SetOptions { true });
                co_await writing;
            } catch (const FirebaseException &error) {
                round->error = error;
            }
            round->done = true;
            for (std::coroutine_handle<> handle : std::exchange(round->waiting, {}))
                handle.resume();
        }
        writing_ = false;
    }

    FirebaseFirestore admin_;
    std::shared_ptr<Round> next_; // the questions waiting for the next write
    bool writing_ = false;
};

QCoro::Task<void> noteNewestQuestion(std::shared_ptr<NewestQuestionTime> newest, WriteEvent event)
{
    if (!event.isCreate())
        co_return;
    const QVariant created = event.after->value(QString::fromLatin1("createdAt"));
    if (created.typeId() != QMetaType::QDateTime)
        co_return;
    QCoro::Task<void> reaching = newest->reach(created.toDateTime());
    co_await reaching;
}

QCoro::Task<void> announceQuestion(FirebaseFirestore store, WriteEvent event)
{
    if (!event.isCreate())
        co_return;
    firebase::RemoteMessage message;
    message.data.insert(QString::fromLatin1("type"), QString::fromLatin1("3"));
    message.data.insert(QString::fromLatin1("questionId"), event.params.value(QString::fromLatin1("postId")));
    message.notification = notificationOf(event.after->value(QString::fromLatin1("author")).toString(),
        event.after->value(QString::fromLatin1("content")).toString());
    QCoro::Task<QString> send = firebase::sendToTopic(store, kForumTopic, message);
    co_await send;
}

bool approved(const std::optional<DocumentData> &data)
{
    return data && data->value(QString::fromLatin1("isApproved")) == QVariant(true);
}

QList<firebase::WriteRequest> countPoem(const WriteEvent &event)
{
    QList<firebase::WriteRequest> writes;
    const bool was = approved(event.before);
    const bool is = approved(event.after);
    if (was != is && hasUserAddress(present(event)))
        writes.append(bump(userPath(present(event)->value(QString::fromLatin1("authorEmail"))),
            QString::fromLatin1("nbPoems"), is ? 1 : -1));
    return writes;
}

QCoro::Task<void> announcePoem(FirebaseFirestore store, WriteEvent event)
{
    if (approved(event.before) || !approved(event.after))
        co_return;
    firebase::RemoteMessage message;
    message.data.insert(QString::fromLatin1("type"), QString::fromLatin1("1"));
    message.notification = notificationOf(event.after->value(QString::fromLatin1("title")).toString(),
        event.after->value(QString::fromLatin1("author")).toString());
    // The author is optional, and a message without a body is never shown: the title stands in.
    if (message.notification->body.isEmpty())
        message.notification->body = message.notification->title;
    QCoro::Task<QString> send
        = firebase::sendToTopic(store, QString::fromLatin1("newPoemAddedNotification"), message);
    co_await send;
}

bool reviewed(const std::optional<DocumentData> &data)
{
    return data && data->value(QString::fromLatin1("isReviewed")) == QVariant(true);
}

// The pair as the cleaning screen now lists it, marked as accepted: the author was promised word of
// it when proposing it.
QCoro::Task<void> announceAcceptedCleaning(FirebaseFirestore store, WriteEvent event)
{
    if (reviewed(event.before) || !reviewed(event.after) || !hasUserAddress(event.after))
        co_return;
    firebase::RemoteMessage message;
    message.notification = notificationOf(QString(QChar(0x2713)) + QLatin1Char(' ')
            + event.after->value(QString::fromLatin1("russian")).toString(),
        event.after->value(QString::fromLatin1("chechen")).toString());
    const QString topic
        = firebase::userTopic(event.after->value(QString::fromLatin1("authorEmail")).toString());
    QCoro::Task<QString> send = firebase::sendToTopic(store, topic, message);
    co_await send;
}

} // namespace

firebase::RemoteNotification notificationOf(const QString &title, const QString &body)
{
    return firebase::RemoteNotification { notificationText(title, kTitleMax),
        notificationText(body, kBodyMax) };
}

void installCommunityTriggers(const FirebaseFirestore &store)
{
    const FirebaseFirestore admin = store.admin();
    const QString question = kForumPosts + QStringLiteral("/{postId}");
    firebase::addTransactionTrigger(store, question, countQuestion);
    firebase::addTransactionTrigger(store, question, removeWhatIsUnder);
    firebase::addTrigger(
        store, question, [admin](WriteEvent event) { return announceQuestion(admin, std::move(event)); });
    auto newest = std::make_shared<NewestQuestionTime>(admin);
    firebase::addTrigger(
        store, question, [newest](WriteEvent event) { return noteNewestQuestion(newest, std::move(event)); });
    firebase::addTransactionTrigger(store, question + QStringLiteral("/answers/{commentId}"), countComment);
    firebase::addTransactionTrigger(
        store, question + QStringLiteral("/answers/{commentId}"), removeWhatIsUnder);
    firebase::addTransactionTrigger(
        store, question + QStringLiteral("/answers/{commentId}/responses/{replyId}"), countReply);
    firebase::addTransactionTrigger(store, QStringLiteral("poems/{poemId}"), countPoem);
    firebase::addTransactionTrigger(store, QStringLiteral("poems/{poemId}"), removeWhatIsUnder);
    firebase::addTrigger(store, QStringLiteral("poems/{poemId}"),
        [admin](WriteEvent event) { return announcePoem(admin, std::move(event)); });
    firebase::addTrigger(store, QStringLiteral("cleanings/{cleaningId}"),
        [admin](WriteEvent event) { return announceAcceptedCleaning(admin, std::move(event)); });
}

namespace {

const QString kOwnerField = QString::fromLatin1("uid");

// The user document's name: the caller's verified address as one path segment, else empty. An
// unverified address may be anyone's, and its holder must not reach that person's documents.
QString userDocumentOf(const firebase::CallerIdentity &caller)
{
    const QString email = verifiedAddress(caller);
    if (email.isEmpty() || email.contains(QLatin1Char('/')) || caller.uid.isEmpty())
        return QString();
    return QString::fromLatin1("users/") + email;
}

} // namespace

QCoro::Task<void> createUserDocument(FirebaseFirestore store, firebase::CallerIdentity caller)
{
    const QString path = userDocumentOf(caller);
    if (path.isEmpty())
        co_return;
    QVariantMap user;
    user.insert(QString::fromLatin1("memberSince"), FieldValue::serverTimestamp());
    user.insert(QString::fromLatin1("premium"), false);
    user.insert(QString::fromLatin1("nbPoems"), 0);
    user.insert(QString::fromLatin1("nbComments"), 0);
    user.insert(QString::fromLatin1("nbQuestions"), 0);
    user.insert(kOwnerField, caller.uid);
    try {
        QCoro::Task<void> create = store.admin().doc(path).create(user);
        co_await create;
    } catch (const FirebaseException &error) {
        if (error.code() != QLatin1String("already-exists"))
            throw;
    }
}

QCoro::Task<void> deleteUserDocument(
    FirebaseFirestore store, firebase::CallerIdentity user, RecordingRemoval removeRecording)
{
    const QString path = userDocumentOf(user);
    if (path.isEmpty())
        co_return;
    const FirebaseFirestore admin = store.admin();
    // Only the subject that owns the document deletes it: another account may hold the same address
    // (a reassigned mailbox, a second provider). A document from before owners were recorded belongs
    // to the verified address.
    QCoro::Task<firebase::DocumentSnapshot> reading = admin.doc(path).get();
    const firebase::DocumentSnapshot document = co_await reading;
    const QVariant owner = document.get(kOwnerField);
    if (owner.isValid() && !owner.isNull() && owner != QVariant(user.uid))
        co_return;
    // What the user wrote goes first: the counters its removal moves are the user document's too.
    QCoro::Task<void> content
        = deleteAccountContent(admin, verifiedAddress(user), user.uid, std::move(removeRecording));
    co_await content;
    QCoro::Task<firebase::QuerySnapshot> listing
        = admin.collection(path + QString::fromLatin1("/favourites")).get();
    const firebase::QuerySnapshot favourites = co_await listing;
    for (const firebase::DocumentSnapshot &doc : favourites.docs()) {
        QCoro::Task<void> removing = doc.reference().remove();
        co_await removing;
    }
    QCoro::Task<void> removing = admin.doc(path).remove();
    co_await removing;
}

} // namespace norvind::backend::community
