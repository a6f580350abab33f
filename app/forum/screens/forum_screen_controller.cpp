/*
 * Backs the forum screen. A LivePagedList follows a Firestore query on the forum posts, which
 * postsQuery builds from filter_ and followQuery sets again whenever chooseOrder picks a new
 * order. Each snapshot becomes a PostRow through postRow, and a document that cannot be read
 * throws a ModelError instead. Selection mode, the selected ids and deleting_ are shared by the
 * toggles and deletePostsTask, and selectionChanged announces every change to them.
 */
#include "forum/screens/forum_screen_controller.h"

#include "forum/forum_logging.h"
#include "models/model_error.h"
#include "records/forum/ownership.h"
#include "records/forum/post.h"
#include "repositories/cloud_functions_repository.h"
#include "repositories/firestore_repository.h"
#include "utils/globals.h"
#include "utils/utils.h"

#include <community/forum_paths.h>
#include <toolkit/localization.h>

#include <QMetaEnum>
#include <QPointer>

namespace norvind::app {

namespace {

void logUnreadable(const firebase::DocumentSnapshot &snapshot, const std::exception &e)
{
    qCWarning(lcForum).noquote() << "Left out the unreadable post" << snapshot.path() << e.what();
}

QString signedInEmail()
{
    const auto &user = session().signedInUser;
    return user ? user->email : QString();
}

} // namespace

ForumScreenController::ForumScreenController(QObject *parent)
    : QObject(parent)
    , posts_(new LivePagedList(
          kPageSize,
          [](const firebase::DocumentSnapshot &snapshot) {
              // A post that cannot be read is left out (logged), not the whole list.
              std::optional<PostRow> row = postRow(snapshot);
              if (!row)
                  throw ModelError(snapshot.path(), QStringLiteral("not a post"));
              return *row;
          },
          this))
{
    // The default order's query is followed at once, so the list starts loading before any menu
    // choice.
    followQuery();
}

void ForumScreenController::followQuery()
{
    try {
        // Any std::exception from building or setting the query becomes the list's error through
        // fail(), so neither the constructor nor chooseOrder lets it escape.
        posts_->setQuery(postsQuery());
    } catch (const std::exception &e) {
        posts_->fail(QString::fromUtf8(e.what()));
    }
}

firebase::Query ForumScreenController::postsQuery(FilterType filter)
{
    const firebase::CollectionReference posts
        = firebase::FirebaseFirestore::instance().collection(backend::community::forumPostsPath());
    switch (filter) {
    case FilterType::AscendingDate:
        return posts.orderBy(QStringLiteral("createdAt"));
    case FilterType::Likes:
        return posts.orderBy(QStringLiteral("likes"), true);
    case FilterType::Comments:
        return posts.orderBy(QStringLiteral("nbComments"), true);
    // DescendingDate falls through to the shared return below, as a value outside the enum would;
    // that return passes the same second argument as Likes and Comments.
    case FilterType::DescendingDate:
        break;
    }
    return posts.orderBy(QStringLiteral("createdAt"), true);
}

QString ForumScreenController::filterText(FilterType filter)
{
    // For example, Likes gives "FilterType.Likes"; a value outside the enum has no key and leaves
    // just "FilterType.".
    return QStringLiteral("FilterType.")
        + QString::fromLatin1(QMetaEnum::fromType<FilterType>().valueToKey(int(filter)));
}

bool ForumScreenController::isPostId(const QString &postId)
{
    // For example, "abc" passes, while "", "a/b", "." and ".." do not.
    return !postId.isEmpty() && !postId.contains(QLatin1Char('/')) && postId != QLatin1String(".")
        && postId != QLatin1String("..");
}

bool ForumScreenController::isAdmin() const
{
    return session().isAdmin;
}

void ForumScreenController::chooseOrder(const QString &item)
{
    FilterType next = filter_;
    if (item == QLatin1String("Likes"))
        next = FilterType::Likes;
    else if (item == QLatin1String("Comments"))
        next = FilterType::Comments;
    else if (item == QLatin1String("Date"))
        next = filter_ == FilterType::DescendingDate ? FilterType::AscendingDate : FilterType::DescendingDate;
    // Date never returns here: from DescendingDate it gives AscendingDate, and from every other
    // filter it gives DescendingDate. Choosing Likes or Comments twice does return here.
    if (next == filter_)
        return;
    filter_ = next;
    followQuery();
    Q_EMIT filterChanged();
}

void ForumScreenController::setSelectionMode(bool on)
{
    selectionMode_ = on;
    if (!on)
        selected_.clear();
    Q_EMIT selectionChanged();
}

void ForumScreenController::toggleSelectionMode()
{
    setSelectionMode(!selectionMode_);
}

void ForumScreenController::togglePostSelection(const QString &postId)
{
    // removeOne reports whether the id was there, so one call unselects a selected id and
    // otherwise appends it, keeping each id at most once.
    if (!selected_.removeOne(postId))
        selected_.append(postId);
    Q_EMIT selectionChanged();
}

void ForumScreenController::deletePosts(const QStringList &ids)
{
    deletePostsTask(ids);
}

QCoro::Task<> ForumScreenController::deletePostsTask(QStringList ids)
{
    // No ids, or a deletion already running, ends the call at once; deleting_ is the only guard.
    if (ids.isEmpty() || deleting_)
        co_return;
    deleting_ = true;
    Q_EMIT selectionChanged();
    const QPointer<ForumScreenController> self(this);
    QStringList deleted;
    // Ids go one at a time, and each call is awaited before the next; deleted collects those whose
    // call completed true.
    for (const QString &id : ids) {
        // Each call reports its own failure and completes in any case.
        auto deleting = CloudFunctionsRepository::instance().deletePostCall(id);
        if (co_await deleting)
            deleted.append(id);
    }
    if (!self)
        co_return;
    deleting_ = false;
    // When all are deleted, setSelectionMode(false) empties the selection, and its signal also
    // reports deleting_ as false.
    if (deleted.size() == ids.size()) {
        setSelectionMode(false);
        Utils::showSuccess(QStringLiteral("Posts deleted"));
        co_return;
    }
    // The posts not deleted stay (or are again) selected for another try.
    selectionMode_ = true;
    // For example, with ids a, b, c and b failing: a and c leave the selection, b is appended if
    // absent, and the error reads with {failed} 1 and {total} 3.
    for (const QString &id : deleted)
        selected_.removeAll(id);
    for (const QString &id : ids)
        if (!deleted.contains(id) && !selected_.contains(id))
            selected_.append(id);
    Q_EMIT selectionChanged();
    Utils::showError(toolkit::tr(QStringLiteral("postsNotDeleted"))
                         .replace(QStringLiteral("{failed}"), QString::number(ids.size() - deleted.size()))
                         .replace(QStringLiteral("{total}"), QString::number(ids.size())));
}

bool ForumScreenController::canDeletePost(const QString &authorEmail)
{
    return canDeleteContent(session().isAdmin, signedInEmail(), authorEmail);
}

void ForumScreenController::deletePost(const QString &postId)
{
    CloudFunctionsRepository::instance().deletePostCall(postId);
}

void ForumScreenController::reportPost(const QString &content, const QString &language, const QString &postId)
{
    reportPostTask(content, language, postId);
}

QCoro::Task<bool> ForumScreenController::reportPostTask(QString content, QString language, QString postId)
{
    auto reporting = FirestoreRepository::instance().setReportCommentOrQuestion(content, language, postId);
    const bool written = co_await reporting;
    // A refused report was shown by the repository.
    if (written)
        Utils::showSuccess(toolkit::tr(QStringLiteral("reportSent")));
    co_return written;
}

std::optional<PostRow> ForumScreenController::postRow(const firebase::DocumentSnapshot &snapshot)
{
    try {
        // Post::fromSnapshot throws on a document it cannot read; the catch logs the path and the
        // reason and returns nullopt.
        const Post post = Post::fromSnapshot(snapshot);
        // Absent content becomes an empty string, and both counts are narrowed to int.
        return PostRow { post.documentReference.id(), post.authorName, post.authorEmail, post.date,
            post.content.value_or(QString()), int(post.nbComments), int(post.likes), post.language };
    } catch (const std::exception &e) {
        logUnreadable(snapshot, e);
        return std::nullopt;
    }
}

} // namespace norvind::app
