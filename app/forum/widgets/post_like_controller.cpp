#include "forum/widgets/post_like_controller.h"

#include "core/locator.h"
#include "forum/forum_logging.h"
#include "repositories/firestore_repository.h"

#include <plugins/preferences.h>

namespace norvind::app {

namespace {

plugins::PreferenceStore *preferences()
{
    return locator.isRegistered<plugins::PreferenceStore>() ? locator.get<plugins::PreferenceStore>()
                                                            : nullptr;
}

QString likedKey(const QString &postId)
{
    return QStringLiteral("liked_") + postId;
}

void logRefused(const char *what)
{
    qCWarning(lcForum) << "The like was not written:" << what;
}

QCoro::Task<> writeLike(QString postId, bool liked)
{
    try {
        auto &repository = FirestoreRepository::instance();
        if (liked) {
            auto raising = repository.incrementLikesOfQuestion(postId);
            co_await raising;
        } else {
            auto lowering = repository.decrementLikesOfQuestion(postId);
            co_await lowering;
        }
    } catch (const std::exception &e) {
        logRefused(e.what());
    }
}

} // namespace

PostLikeController::PostLikeController(QObject *parent)
    : QObject(parent)
{ }

void PostLikeController::start(const QString &postId, qint64 likes)
{
    postId_ = postId;
    likeCount_ = likes;
    const auto *prefs = preferences();
    liked_ = prefs ? prefs->getBool(likedKey(postId)).value_or(false) : false;
    Q_EMIT changed();
}

void PostLikeController::toggleLikePost()
{
    if (postId_.isEmpty())
        return;
    liked_ = !liked_;
    likeCount_ = std::max<qint64>(0, likeCount_ + (liked_ ? 1 : -1));
    Q_EMIT changed();
    if (auto *prefs = preferences())
        prefs->setBool(likedKey(postId_), liked_);
    write_.emplace(writeLike(postId_, liked_));
}

QCoro::Task<> PostLikeController::lastWrite()
{
    if (write_) {
        QCoro::Task<> pending = std::move(*write_);
        write_.reset();
        co_await pending;
    }
}

} // namespace norvind::app
