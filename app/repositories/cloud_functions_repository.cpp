/*
 * Wraps the backend's callable functions for favourites, poem likes, forum deletions and the
 * user's locale. The constructor binds each function by name once, all in one region with one
 * time-out. Each public operation builds its payload map and goes through call, which reduces
 * answer's optional result to success or failure. changePoemLike instead keeps the reply to build
 * a LikeAnswer. answer holds the file's only catch, so a failed call shows its error once and
 * callers see only false or none.
 */
#include "repositories/cloud_functions_repository.h"

#include "utils/utils.h"

namespace norvind::app {

using firebase::FirebaseFunctions;
using firebase::HttpsCallable;

CloudFunctionsRepository &CloudFunctionsRepository::instance()
{
    // Never deleted, so no destructor of its callables runs during static destruction at exit.
    static CloudFunctionsRepository *repository = new CloudFunctionsRepository(kTimeout); // kept until exit
    return *repository;
}

CloudFunctionsRepository::CloudFunctionsRepository(std::chrono::milliseconds timeout)
{
    // All eight callables share this region and the given time-out, e.g. 5000 ms for the instance
    // made with kTimeout.
    const FirebaseFunctions functions = FirebaseFunctions::instanceFor(QStringLiteral("europe-central2"));
    const firebase::HttpsCallableOptions options { timeout };
    onIncrementPoemLikes_ = functions.httpsCallable(QStringLiteral("onIncrementPoemLikes"), options);
    saveUserFavourite_ = functions.httpsCallable(QStringLiteral("saveUserFavourite"), options);
    unSaveUserFavourite_ = functions.httpsCallable(QStringLiteral("unSaveUserFavourite"), options);
    onDecrementPoemLikes_ = functions.httpsCallable(QStringLiteral("onDecrementPoemLikes"), options);
    updateUserLocale_ = functions.httpsCallable(QStringLiteral("updateUserLocale"), options);
    deletePost_ = functions.httpsCallable(QStringLiteral("deletePost"), options);
    deleteComment_ = functions.httpsCallable(QStringLiteral("deleteComment"), options);
    deleteSubComment_ = functions.httpsCallable(QStringLiteral("deleteSubComment"), options);
}

QCoro::Task<bool> CloudFunctionsRepository::call(HttpsCallable callable, QVariantMap payload)
{
    // A call that returned any data, even a null QVariant, counts as success; only a thrown error
    // gives false.
    auto calling = answer(std::move(callable), std::move(payload));
    const std::optional<QVariant> answered = co_await calling;
    co_return answered.has_value();
}

QCoro::Task<std::optional<QVariant>> CloudFunctionsRepository::answer(
    HttpsCallable callable, QVariantMap payload)
{
    // Named awaits (GCC 12): docs/ARCHITECTURE.md.
    QString failure;
    try {
        // callable and payload are by-value parameters, so they live in the coroutine frame while
        // it waits.
        auto calling = callable.call(payload);
        const firebase::HttpsCallableResult result = co_await calling;
        co_return result.data;
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failure = QStringLiteral("unknown error");
    }
    Utils::showError(failure);
    // Callers get none after the error was already shown and should not show it again.
    co_return std::nullopt;
}

QCoro::Task<bool> CloudFunctionsRepository::saveUserFavouriteData(
    QString userEmail, int typeOfFavourite, QString id)
{
    // Save and unsave send the same three keys; only the callable differs.
    const QVariantMap payload { { QStringLiteral("userEmail"), userEmail },
        { QStringLiteral("typeOfFavourite"), typeOfFavourite }, { QStringLiteral("id"), id } };
    auto calling = call(saveUserFavourite_, payload);
    co_return co_await calling;
}

QCoro::Task<bool> CloudFunctionsRepository::unSaveUserFavouriteData(
    QString userEmail, int typeOfFavourite, QString id)
{
    const QVariantMap payload { { QStringLiteral("userEmail"), userEmail },
        { QStringLiteral("typeOfFavourite"), typeOfFavourite }, { QStringLiteral("id"), id } };
    auto calling = call(unSaveUserFavourite_, payload);
    co_return co_await calling;
}

QCoro::Task<bool> CloudFunctionsRepository::incrementLikesOfPoem(QString poemId)
{
    auto calling = call(onIncrementPoemLikes_, { { QStringLiteral("poemId"), poemId } });
    co_return co_await calling;
}

QCoro::Task<bool> CloudFunctionsRepository::decrementLikesOfPoem(QString poemId)
{
    auto calling = call(onDecrementPoemLikes_, { { QStringLiteral("poemId"), poemId } });
    co_return co_await calling;
}

QCoro::Task<std::optional<LikeAnswer>> CloudFunctionsRepository::changePoemLike(QString poemId, bool like)
{
    // One method serves both like buttons by choosing the increment or decrement callable; the
    // same flag goes with the reply into LikeAnswer::of.
    const HttpsCallable callable = like ? onIncrementPoemLikes_ : onDecrementPoemLikes_;
    auto calling = answer(callable, { { QStringLiteral("poemId"), poemId } });
    const std::optional<QVariant> answered = co_await calling;
    // A failed call has already shown its error, so no LikeAnswer is built.
    if (!answered)
        co_return std::nullopt;
    co_return LikeAnswer::of(*answered, like);
}

QCoro::Task<bool> CloudFunctionsRepository::deletePostCall(QString postId)
{
    auto calling = call(deletePost_, { { QStringLiteral("postId"), postId } });
    co_return co_await calling;
}

QCoro::Task<bool> CloudFunctionsRepository::deleteCommentCall(QString postId, QString commentId)
{
    // A comment is named by its post and its own id.
    const QVariantMap payload { { QStringLiteral("postId"), postId },
        { QStringLiteral("commentId"), commentId } };
    auto calling = call(deleteComment_, payload);
    co_return co_await calling;
}

QCoro::Task<bool> CloudFunctionsRepository::deleteSubCommentCall(
    QString postId, QString commentId, QString subCommentId)
{
    // A reply is named by post, comment and its own id, so the payload names each level of the
    // nesting.
    const QVariantMap payload { { QStringLiteral("postId"), postId },
        { QStringLiteral("commentId"), commentId }, { QStringLiteral("subCommentId"), subCommentId } };
    auto calling = call(deleteSubComment_, payload);
    co_return co_await calling;
}

QCoro::Task<bool> CloudFunctionsRepository::updateUserLocale(QString userEmail, QString locale)
{
    // Sends the address and locale; the result tells only whether the call succeeded.
    const QVariantMap payload { { QStringLiteral("userEmail"), userEmail },
        { QStringLiteral("locale"), locale } };
    auto calling = call(updateUserLocale_, payload);
    co_return co_await calling;
}

} // namespace norvind::app
