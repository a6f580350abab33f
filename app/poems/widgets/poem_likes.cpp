#include "poems/widgets/poem_likes.h"

#include "repositories/cloud_functions_repository.h"
#include "utils/globals.h"

namespace norvind::app {

namespace {

QCoro::Task<> callBackend(bool like, QString email, QString poemId)
{
    auto &functions = CloudFunctionsRepository::instance();
    if (like) {
        auto counting = functions.incrementLikesOfPoem(poemId);
        co_await counting;
        auto saving = functions.saveUserFavouriteData(email, FavouriteType::poem, poemId);
        co_await saving;
    } else {
        auto counting = functions.decrementLikesOfPoem(poemId);
        co_await counting;
        auto saving = functions.unSaveUserFavouriteData(email, FavouriteType::poem, poemId);
        co_await saving;
    }
}

} // namespace

PoemLikes &PoemLikes::instance()
{
    static PoemLikes *likes = new PoemLikes(callBackend); // kept until exit
    return *likes;
}

PoemLikes::PoemLikes(Call call)
    : call_(std::move(call))
{ }

bool PoemLikes::onLikeButtonTapped(const PoemPtr &poem, bool isLiked)
{
    const QString id = poem->documentReference.id();
    const auto &user = session().signedInUser;
    const QString email = user ? user->email : QString();
    if (isLiked) {
        Globals::userFavourites().removeFavourite(FavouriteType::poem, id);
        poem->haveILikedThisPoem = false;
        poem->likes = std::max<qint64>(0, poem->likes - 1);
    } else {
        Globals::userFavourites().addFavourite(FavouriteType::poem, id);
        poem->haveILikedThisPoem = true;
        poem->likes += 1;
    }
    poem->notifyListeners();
    QList<Pending> &queue = queues_[id];
    queue.append(Pending { !isLiked, email });
    if (queue.size() == 1)
        drain(id); // runs the queue; later taps join it
    return !isLiked;
}

QCoro::Task<> PoemLikes::drain(QString poemId)
{
    const std::weak_ptr<int> alive = alive_;
    while (true) {
        const Pending next = queues_.value(poemId).first();
        try {
            auto calling = call_(next.like, next.email, poemId);
            co_await calling;
        } catch (...) {
            // The callables report their own failures; the control keeps its value.
        }
        if (alive.expired())
            co_return;
        QList<Pending> &queue = queues_[poemId];
        queue.removeFirst();
        if (queue.isEmpty()) {
            queues_.remove(poemId);
            co_return;
        }
    }
}

} // namespace norvind::app
