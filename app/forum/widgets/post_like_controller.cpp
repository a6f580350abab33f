/*
 * Keeps one post's like flag and count on screen, remembers the flag in the preference store, and
 * writes each tap to Firestore. toggleLikePost changes what shows at once and starts writeLike
 * with a tap number; only the answer to the latest tap calls show(), which also stores a changed
 * flag. confirmedLiked_ and confirmedCount_ hold what the server last answered, and write_ keeps
 * the newest write for lastWrite.
 */
#include "forum/widgets/post_like_controller.h"

#include "core/locator.h"
#include "forum/forum_logging.h"
#include "repositories/firestore_repository.h"
#include "utils/utils.h"

#include <plugins/preferences.h>
#include <toolkit/localization.h>

#include <QPointer>

namespace norvind::app {

namespace {

plugins::PreferenceStore *preferences()
{
    // Without a registered preference store, reads default to not liked and writes are skipped.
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
    confirmedLiked_ = liked_;
    confirmedCount_ = likeCount_;
    Q_EMIT changed();
}

void PostLikeController::show(bool liked, qint64 count)
{
    const bool flagChanged = liked != liked_;
    liked_ = liked;
    likeCount_ = std::max<qint64>(0, count);
    Q_EMIT changed();
    if (auto *prefs = preferences(); prefs && flagChanged)
        prefs->setBool(likedKey(postId_), liked_);
}

void PostLikeController::toggleLikePost()
{
    if (postId_.isEmpty())
        return;
    liked_ = !liked_;
    // Clamped at 0: unliking at a count of 0 keeps 0 rather than -1.
    likeCount_ = std::max<qint64>(0, likeCount_ + (liked_ ? 1 : -1));
    Q_EMIT changed();
    if (auto *prefs = preferences())
        prefs->setBool(likedKey(postId_), liked_);
    // ++taps_ gives this write its tap number; write_ then holds only the newest write.
    write_.emplace(writeLike(postId_, liked_, ++taps_));
}

QCoro::Task<> PostLikeController::writeLike(QString postId, bool liked, quint64 tap)
{
    QPointer<PostLikeController> self = this;
    // The count right after this tap, used when the answer carries no count.
    const qint64 shown = likeCount_;
    std::optional<LikeAnswer> answer;
    try {
        auto &repository = FirestoreRepository::instance();
        if (liked) {
            auto raising = repository.incrementLikesOfQuestion(postId);
            answer = co_await raising;
        } else {
            auto lowering = repository.decrementLikesOfQuestion(postId);
            answer = co_await lowering;
        }
    } catch (const std::exception &e) {
        logRefused(e.what());
    }
    if (!self)
        co_return;
    if (answer) {
        confirmedLiked_ = answer->liked;
        confirmedCount_ = answer->likes.value_or(shown);
    }
    // A later tap's answer decides what shows.
    if (tap != taps_)
        co_return;
    // For example, a failed unlike after confirmed (liked, 5) shows liked with 5 again and stores
    // the flag back.
    show(confirmedLiked_, confirmedCount_);
    if (!answer)
        Utils::showError(toolkit::tr(QStringLiteral("thereIsErrorPleaseTryLater")));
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
