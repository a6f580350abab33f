/*
 * Runs the like button of a poem: each tap updates the poem on screen at once and is queued per
 * poem id, and one drain coroutine per poem sends the queued taps to the backend one at a time.
 * Only the first tap into an empty queue starts a drain; later taps are picked up by the running
 * loop. When the last call of a poem succeeds, the poem shows the server's answer; when a call
 * fails, it goes back to how it looked before that tap and the whole queue is dropped.
 */
#include "poems/widgets/poem_likes.h"

#include "repositories/cloud_functions_repository.h"
#include "utils/globals.h"

namespace norvind::app {

namespace {

// Sends the like or unlike first, then saves or removes the poem favourite according to the
// server's liked flag rather than the requested one. Any failure of the counter call ends with no
// answer.
QCoro::Task<std::optional<LikeAnswer>> callBackend(bool like, QString email, QString poemId)
{
    auto &functions = CloudFunctionsRepository::instance();
    auto counting = functions.changePoemLike(poemId, like);
    const std::optional<LikeAnswer> answer = co_await counting;
    if (!answer)
        co_return std::nullopt;
    if (answer->liked) {
        auto saving = functions.saveUserFavouriteData(email, FavouriteType::poem, poemId);
        co_await saving;
    } else {
        auto saving = functions.unSaveUserFavouriteData(email, FavouriteType::poem, poemId);
        co_await saving;
    }
    co_return answer;
}

} // namespace

PoemLikes &PoemLikes::instance()
{
    // Built with callBackend as the call and never deleted, so a drain that is still running never
    // outlives it.
    static PoemLikes *likes = new PoemLikes(callBackend); // kept until exit
    return *likes;
}

PoemLikes::PoemLikes(Call call)
    : call_(std::move(call))
{ }

// Updates the local favourites and the poem, then notifies its listeners; a negative count is
// shown as 0.
void PoemLikes::show(const PoemPtr &poem, bool liked, qint64 likes)
{
    const QString id = poem->documentReference.id();
    if (liked)
        Globals::userFavourites().addFavourite(FavouriteType::poem, id);
    else
        Globals::userFavourites().removeFavourite(FavouriteType::poem, id);
    poem->haveILikedThisPoem = liked;
    poem->likes = std::max<qint64>(0, likes);
    poem->notifyListeners();
}

bool PoemLikes::onLikeButtonTapped(const PoemPtr &poem, bool isLiked)
{
    const QString id = poem->documentReference.id();
    const auto &user = session().signedInUser;
    const QString email = user ? user->email : QString();
    // Stores the state from before this tap so a failure can restore it. Example: a poem not liked
    // with 3 likes is shown liked with 4, and this entry keeps false and 3.
    const Pending pending { !isLiked, email, poem, isLiked, poem->likes };
    show(poem, !isLiked, isLiked ? poem->likes - 1 : poem->likes + 1);
    QList<Pending> &queue = queues_[id];
    queue.append(pending);
    if (queue.size() == 1)
        drain(id); // runs the queue; later taps join it
    return !isLiked;
}

QCoro::Task<> PoemLikes::drain(QString poemId)
{
    // Watches the object's lifetime: after any await, an expired pointer means the object is gone,
    // so the loop must not touch its members.
    const std::weak_ptr<int> alive = alive_;
    while (true) {
        // The head is copied because it must stay valid after the await while more taps may be
        // appended to the queue.
        const Pending next = queues_.value(poemId).first();
        std::optional<LikeAnswer> answer;
        try {
            auto calling = call_(next.like, next.email, poemId);
            answer = co_await calling;
        } catch (...) {
            // Reported by the callables; taken as a failure below.
        }
        if (alive.expired())
            co_return;
        // Looked up again after the await, because taps on other poems may have inserted into
        // queues_ meanwhile, and an insertion into a QHash can invalidate references taken
        // earlier.
        QList<Pending> &queue = queues_[poemId];
        if (!answer) {
            // The taps after the failed one were made on top of it: none of them is sent.
            show(next.poem, next.likedBefore, next.likesBefore);
            queues_.remove(poemId);
            co_return;
        }
        queue.removeFirst();
        if (queue.isEmpty()) {
            // If the server sends no count, the count already shown is kept.
            show(next.poem, answer->liked, answer->likes.value_or(next.poem->likes));
            queues_.remove(poemId);
            co_return;
        }
    }
}

} // namespace norvind::app
