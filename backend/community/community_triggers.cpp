// Triggers keeping the community's derived values: a comment changes its question's "nbComments",
// a reply its comment's "nbReplies", and both the author's "nbComments"; a question changes its
// author's "nbQuestions" and "lastlyAddedQuestions"/<language> "timestamp"; an approved poem its
// submitter's "nbPoems". New questions and approved poems are announced on their topics.
//
// The forum has one language: only its documents are watched, and its questions go to the forum's
// own topic, never to one named by a path segment (anyone may choose those).
#include "community_triggers.h"

#include "community_rules.h"

#include <firebase/messaging.h>
#include <firebase/store_hooks.h>

#include <QDebug>

namespace norvind::backend::community {

namespace {

using firebase::DocumentData;
using firebase::FieldValue;
using firebase::FirebaseException;
using firebase::FirebaseFirestore;
using firebase::WriteEvent;

const QString kForumPosts = QString::fromLatin1("questions/%1/hattarsh").arg(QLatin1String(kForumLanguage));
const QString kForumTopic = QString::fromLatin1("chechen");

// Named awaits (GCC 12): docs/ARCHITECTURE.md.

// Adds delta to a counter of an existing document; a document that is gone stays gone.
QCoro::Task<void> bump(FirebaseFirestore store, QString path, QString field, qint64 delta)
{
    QVariantMap change;
    change.insert(field, FieldValue::increment(delta));
    try {
        QCoro::Task<void> update = store.doc(path).update(change);
        co_await update;
    } catch (const FirebaseException &error) {
        if (error.code() != QLatin1String("not-found"))
            throw;
    }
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

QCoro::Task<void> onComment(FirebaseFirestore store, WriteEvent event)
{
    if (event.isUpdate())
        co_return;
    const qint64 delta = event.isCreate() ? 1 : -1;
    const QString post = kForumPosts + QLatin1Char('/') + event.params.value(QString::fromLatin1("postId"));
    QCoro::Task<void> count = bump(store, post, QString::fromLatin1("nbComments"), delta);
    co_await count;
    if (hasUserAddress(present(event))) {
        QCoro::Task<void> user
            = bump(store, userPath(present(event)->value(QString::fromLatin1("authorEmail"))),
                QString::fromLatin1("nbComments"), delta);
        co_await user;
    }
}

QCoro::Task<void> onReply(FirebaseFirestore store, WriteEvent event)
{
    if (event.isUpdate())
        co_return;
    const qint64 delta = event.isCreate() ? 1 : -1;
    const QString comment = QString::fromLatin1("%1/%2/answers/%3")
                                .arg(kForumPosts, event.params.value(QString::fromLatin1("postId")),
                                    event.params.value(QString::fromLatin1("commentId")));
    QCoro::Task<void> count = bump(store, comment, QString::fromLatin1("nbReplies"), delta);
    co_await count;
    if (hasUserAddress(present(event))) {
        QCoro::Task<void> user
            = bump(store, userPath(present(event)->value(QString::fromLatin1("authorEmail"))),
                QString::fromLatin1("nbComments"), delta);
        co_await user;
    }
}

QCoro::Task<void> onQuestion(FirebaseFirestore store, WriteEvent event)
{
    if (event.isUpdate())
        co_return;
    const qint64 delta = event.isCreate() ? 1 : -1;
    if (hasUserAddress(present(event))) {
        QCoro::Task<void> user
            = bump(store, userPath(present(event)->value(QString::fromLatin1("authorEmail"))),
                QString::fromLatin1("nbQuestions"), delta);
        co_await user;
    }
    if (!event.isCreate())
        co_return;
    QVariantMap latest;
    latest.insert(QString::fromLatin1("timestamp"), event.after->value(QString::fromLatin1("createdAt")));
    QCoro::Task<void> stamp
        = store.doc(QString::fromLatin1("lastlyAddedQuestions/") + QLatin1String(kForumLanguage))
              .set(latest, firebase::SetOptions { true });
    co_await stamp;

    firebase::RemoteMessage message;
    message.data.insert(QString::fromLatin1("type"), QString::fromLatin1("3"));
    message.data.insert(QString::fromLatin1("questionId"), event.params.value(QString::fromLatin1("postId")));
    message.notification
        = firebase::RemoteNotification { event.after->value(QString::fromLatin1("author")).toString(),
              event.after->value(QString::fromLatin1("content")).toString() };
    QCoro::Task<QString> send = firebase::sendToTopic(store, kForumTopic, message);
    co_await send;
}

bool approved(const std::optional<DocumentData> &data)
{
    return data && data->value(QString::fromLatin1("isApproved")) == QVariant(true);
}

QCoro::Task<void> onPoem(FirebaseFirestore store, WriteEvent event)
{
    const bool was = approved(event.before);
    const bool is = approved(event.after);
    if (was == is)
        co_return;
    if (hasUserAddress(present(event))) {
        QCoro::Task<void> user
            = bump(store, userPath(present(event)->value(QString::fromLatin1("authorEmail"))),
                QString::fromLatin1("nbPoems"), is ? 1 : -1);
        co_await user;
    }
    if (is) {
        firebase::RemoteMessage message;
        message.data.insert(QString::fromLatin1("type"), QString::fromLatin1("1"));
        message.notification
            = firebase::RemoteNotification { event.after->value(QString::fromLatin1("title")).toString(),
                  event.after->value(QString::fromLatin1("author")).toString() };
        QCoro::Task<QString> send
            = firebase::sendToTopic(store, QString::fromLatin1("newPoemAddedNotification"), message);
        co_await send;
    }
}

} // namespace

void installCommunityTriggers(const FirebaseFirestore &store)
{
    const FirebaseFirestore admin = store.admin();
    firebase::addTrigger(store, kForumPosts + QStringLiteral("/{postId}"),
        [admin](WriteEvent event) { return onQuestion(admin, std::move(event)); });
    firebase::addTrigger(store, kForumPosts + QStringLiteral("/{postId}/answers/{commentId}"),
        [admin](WriteEvent event) { return onComment(admin, std::move(event)); });
    firebase::addTrigger(store,
        kForumPosts + QStringLiteral("/{postId}/answers/{commentId}/responses/{replyId}"),
        [admin](WriteEvent event) { return onReply(admin, std::move(event)); });
    firebase::addTrigger(store, QStringLiteral("poems/{poemId}"),
        [admin](WriteEvent event) { return onPoem(admin, std::move(event)); });
}

QCoro::Task<void> createUserDocument(FirebaseFirestore store, firebase::CallerIdentity caller)
{
    if (caller.email.isEmpty() || caller.email.contains(QLatin1Char('/')))
        co_return;
    QVariantMap user;
    user.insert(QString::fromLatin1("memberSince"), FieldValue::serverTimestamp());
    user.insert(QString::fromLatin1("premium"), false);
    user.insert(QString::fromLatin1("nbPoems"), 0);
    user.insert(QString::fromLatin1("nbComments"), 0);
    user.insert(QString::fromLatin1("nbQuestions"), 0);
    try {
        QCoro::Task<void> create
            = store.admin().doc(QString::fromLatin1("users/") + caller.email).create(user);
        co_await create;
    } catch (const FirebaseException &error) {
        if (error.code() != QLatin1String("already-exists"))
            throw;
    }
}

QCoro::Task<void> deleteUserDocument(FirebaseFirestore store, firebase::CallerIdentity user)
{
    if (user.email.isEmpty() || user.email.contains(QLatin1Char('/')))
        co_return;
    const FirebaseFirestore admin = store.admin();
    const QString path = QString::fromLatin1("users/") + user.email;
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
