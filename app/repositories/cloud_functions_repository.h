// The callable functions of favourites, poem likes, forum deletions and the user's language. Every
// failure shows one error snack bar with its text; each operation answers whether the call
// succeeded.
#pragma once

#include "repositories/like_answer.h"

#include <firebase/functions.h>

#include <QString>
#include <QVariantMap>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

namespace norvind::app {

class CloudFunctionsRepository {
public:
    static constexpr std::chrono::milliseconds kTimeout { 5000 };

    // The one instance, made on first use and kept until exit.
    static CloudFunctionsRepository &instance();
    // An instance with its own time-out (tests).
    explicit CloudFunctionsRepository(std::chrono::milliseconds timeout);

    QCoro::Task<bool> saveUserFavouriteData(QString userEmail, int typeOfFavourite, QString id);
    QCoro::Task<bool> unSaveUserFavouriteData(QString userEmail, int typeOfFavourite, QString id);
    QCoro::Task<bool> incrementLikesOfPoem(QString poemId);
    QCoro::Task<bool> decrementLikesOfPoem(QString poemId);
    // A like (true) or an unlike of a poem with the backend's answer; none when the call failed.
    QCoro::Task<std::optional<LikeAnswer>> changePoemLike(QString poemId, bool like);
    QCoro::Task<bool> deletePostCall(QString postId);
    QCoro::Task<bool> deleteCommentCall(QString postId, QString commentId);
    QCoro::Task<bool> deleteSubCommentCall(QString postId, QString commentId, QString subCommentId);
    QCoro::Task<bool> updateUserLocale(QString userEmail, QString locale);

private:
    static QCoro::Task<bool> call(firebase::HttpsCallable callable, QVariantMap payload);
    // The callable's answer; none when it failed (the error is shown).
    static QCoro::Task<std::optional<QVariant>> answer(firebase::HttpsCallable callable, QVariantMap payload);

    firebase::HttpsCallable onIncrementPoemLikes_;
    firebase::HttpsCallable saveUserFavourite_;
    firebase::HttpsCallable unSaveUserFavourite_;
    firebase::HttpsCallable onDecrementPoemLikes_;
    firebase::HttpsCallable updateUserLocale_;
    firebase::HttpsCallable deletePost_;
    firebase::HttpsCallable deleteComment_;
    firebase::HttpsCallable deleteSubComment_;
};

} // namespace norvind::app
