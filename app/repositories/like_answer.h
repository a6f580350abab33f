// The backend's answer to a like or an unlike of a post or a poem: whether the signed-in user now
// likes the item and its count, as the server holds them. It decides what the like control shows,
// also when the user's like came from another device or an unlike found none.
#pragma once

#include <QVariantMap>

#include <optional>

namespace norvind::app {

struct LikeAnswer {
    bool liked = false;
    std::optional<qint64> likes; // none when the backend did not say

    // The callable's answer to a like (asked) or an unlike; a backend that answers nothing is taken
    // to have done what was asked.
    static LikeAnswer of(const QVariant &result, bool asked)
    {
        const QVariantMap map = result.toMap();
        LikeAnswer answer;
        answer.liked
            = map.contains(QStringLiteral("liked")) ? map.value(QStringLiteral("liked")).toBool() : asked;
        if (map.contains(QStringLiteral("likes")))
            answer.likes = std::max<qint64>(0, map.value(QStringLiteral("likes")).toLongLong());
        return answer;
    }
};

} // namespace norvind::app
