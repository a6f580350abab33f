#include "forum/bloc/comments_cubit.h"

#include "forum/forum_logging.h"
#include "repositories/cloud_functions_repository.h"
#include "repositories/firestore_repository.h"

#include <community/forum_paths.h>

#include <QSet>

namespace norvind::app {

using backend::community::forumPostsPath;
using backend::community::kForumLanguage;
using firebase::DocumentSnapshot;
using firebase::FirebaseFirestore;
using firebase::QuerySnapshot;

// Named awaits (GCC 12): docs/ARCHITECTURE.md.

namespace {

QString describe(const std::exception &e)
{
    if (const auto *store = dynamic_cast<const firebase::FirebaseException *>(&e))
        return store->message();
    return QString::fromUtf8(e.what());
}

// One page of the query made by makeQuery, or the failure's text (never empty) when it could not be
// made or read.
struct PageRead {
    QuerySnapshot page;
    QString failure;
};

template <typename MakeQuery> QCoro::Task<PageRead> readPage(MakeQuery makeQuery)
{
    PageRead read;
    try {
        const firebase::Query query = makeQuery();
        auto reading = query.get();
        read.page = co_await reading;
    } catch (const std::exception &e) {
        read.failure = describe(e);
        if (read.failure.isEmpty())
            read.failure = QStringLiteral("error");
    }
    co_return read;
}

QSet<QString> idsOf(const QList<Comment> &comments)
{
    QSet<QString> ids;
    for (const Comment &c : comments)
        ids.insert(c.id);
    return ids;
}

Comment *findTop(QList<Comment> &comments, const QString &id)
{
    for (Comment &c : comments)
        if (c.id == id)
            return &c;
    return nullptr;
}

// Outside the coroutines: a logging statement's local would become a field of their frames.
void logUnreadable(const DocumentSnapshot &doc, const std::exception &e)
{
    qCWarning(lcForum).noquote() << "Left out the unreadable comment" << doc.path() << e.what();
}

} // namespace

CommentsCubit::CommentsCubit(QString postId)
    : Cubit(CommentsState {})
    , postId_(std::move(postId))
{ }

void CommentsCubit::put(CommentsState next)
{
    emit(std::move(next));
}

firebase::CollectionReference CommentsCubit::answers() const
{
    return FirebaseFirestore::instance()
        .collection(forumPostsPath())
        .doc(postId_)
        .collection(QStringLiteral("answers"));
}

QCoro::Task<> CommentsCubit::fetchComments()
{
    if (!hasMore_ || fetching_)
        co_return;
    fetching_ = true;
    const auto alive = lifetime();
    if (!state().comments.isEmpty()) {
        CommentsState loading = state();
        loading.isLoading = true;
        put(std::move(loading));
    }
    auto [page, failure] = co_await readPage([this] {
        firebase::Query query = answers().orderBy(QStringLiteral("createdAt")).limit(kPageSize);
        return lastDocument_ ? query.startAfterDocument(*lastDocument_) : query;
    });
    if (alive.expired())
        co_return;
    fetching_ = false;
    CommentsState next = state();
    next.isLoading = false;
    if (!failure.isEmpty()) {
        next.error = failure;
        put(std::move(next));
        co_return;
    }
    next.error.clear();
    if (page.size() < kPageSize)
        hasMore_ = false;
    // The next page starts after this one, also when all of it was known (sent from the sheet).
    if (!page.empty())
        lastDocument_ = page.docs().last();
    const QSet<QString> known = idsOf(next.comments);
    for (const DocumentSnapshot &doc : page.docs()) {
        if (known.contains(doc.id()))
            continue;
        try {
            next.comments.append(Comment::fromMap(doc.data(), doc.reference()));
        } catch (const std::exception &e) {
            logUnreadable(doc, e);
        }
    }
    put(std::move(next));
}

QCoro::Task<> CommentsCubit::fetchReplies(QString commentId)
{
    {
        const CommentsState &now = state();
        if (!now.find(commentId) || now.repliesLoading.contains(commentId)
            || now.repliesEnded.contains(commentId))
            co_return;
        CommentsState loading = now;
        loading.repliesLoading.insert(commentId);
        put(std::move(loading));
    }
    const auto alive = lifetime();
    auto [page, failure] = co_await readPage([this, &commentId] {
        firebase::Query query = answers()
                                    .doc(commentId)
                                    .collection(QStringLiteral("responses"))
                                    .orderBy(QStringLiteral("createdAt"))
                                    .limit(kRepliesPageSize);
        return replyCursors_.contains(commentId) ? query.startAfterDocument(replyCursors_.value(commentId))
                                                 : query;
    });
    if (alive.expired())
        co_return;
    CommentsState next = state();
    next.repliesLoading.remove(commentId);
    if (!failure.isEmpty()) {
        next.error = failure;
        put(std::move(next));
        co_return;
    }
    next.error.clear();
    if (page.size() < kRepliesPageSize)
        next.repliesEnded.insert(commentId);
    if (!page.empty())
        replyCursors_.insert(commentId, page.docs().last());
    if (Comment *comment = findTop(next.comments, commentId)) {
        QList<Comment> replies = comment->replies.value_or(QList<Comment> {});
        const QSet<QString> known = idsOf(replies);
        for (const DocumentSnapshot &doc : page.docs()) {
            if (known.contains(doc.id()))
                continue;
            try {
                replies.append(Comment::fromMapSubComments(doc.data(), doc.reference(), commentId));
            } catch (const std::exception &e) {
                logUnreadable(doc, e);
            }
        }
        comment->replies = std::move(replies);
    }
    put(std::move(next));
}

void CommentsCubit::addComment(Comment comment)
{
    CommentsState next = state();
    next.comments.prepend(std::move(comment));
    next.isLoading = false;
    put(std::move(next));
}

void CommentsCubit::addSubComment(Comment reply, const QString &parentCommentId)
{
    CommentsState next = state();
    if (Comment *parent = findTop(next.comments, parentCommentId)) {
        if (!parent->replies)
            parent->replies = QList<Comment> {};
        parent->nbReplies += 1;
        parent->replies->prepend(std::move(reply));
    }
    next.isLoading = false;
    put(std::move(next));
}

void CommentsCubit::deleteComment(const QString &commentId)
{
    CommentsState next = state();
    next.comments.removeIf([&](const Comment &c) { return c.id == commentId; });
    next.isLoading = false;
    put(std::move(next));
}

void CommentsCubit::deleteSubComment(const QString &parentCommentId, const QString &replyId)
{
    CommentsState next = state();
    Comment *parent = findTop(next.comments, parentCommentId);
    if (parent && parent->replies
        && parent->replies->removeIf([&](const Comment &c) { return c.id == replyId; }) > 0)
        parent->nbReplies = std::max<qint64>(0, parent->nbReplies - 1);
    next.isLoading = false;
    put(std::move(next));
}

QCoro::Task<bool> CommentsCubit::removeComment(QString commentId, QString parentCommentId)
{
    const auto alive = lifetime();
    auto &functions = CloudFunctionsRepository::instance();
    bool deleted = false;
    if (parentCommentId.isEmpty()) {
        auto deleting = functions.deleteCommentCall(postId_, commentId);
        deleted = co_await deleting;
    } else {
        auto deleting = functions.deleteSubCommentCall(postId_, parentCommentId, commentId);
        deleted = co_await deleting;
    }
    if (deleted && !alive.expired()) {
        if (parentCommentId.isEmpty())
            deleteComment(commentId);
        else
            deleteSubComment(parentCommentId, commentId);
    }
    co_return deleted;
}

QCoro::Task<bool> CommentsCubit::reportComment(QString commentId, QString parentCommentId)
{
    const Comment *comment = state().find(commentId, parentCommentId);
    const QString content = comment ? comment->content.value_or(QString()) : QString();
    auto reporting = FirestoreRepository::instance().setReportCommentOrQuestion(
        content, QString::fromLatin1(kForumLanguage), postId_, commentId, parentCommentId);
    co_return co_await reporting;
}

} // namespace norvind::app
