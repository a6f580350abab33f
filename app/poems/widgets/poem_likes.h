// The like toggle of the poem cards and of the full screen: the heart and the count change at once;
// the backend calls (likes counter, then the favourite of type 5) run afterwards, those of one poem
// one after the other, so a quick like and unlike reach the backend in the order given. The
// backend's answer decides: after the last call of a poem its heart and count are what the server
// holds (a like given on another device included); a call that fails (the callables show the error)
// puts back the heart, the count and the favourite as they were before its tap, and the taps after
// it are not sent.
#pragma once

#include "records/poems/poem.h"
#include "repositories/like_answer.h"

#include <QHash>
#include <functional>
#include <memory>

namespace norvind::app {

class PoemLikes {
public:
    // One backend step of a like (true) or an unlike (false) and the backend's answer, none when it
    // failed; the default calls the callables.
    using Call
        = std::function<QCoro::Task<std::optional<LikeAnswer>>(bool like, QString email, QString poemId)>;

    static PoemLikes &instance();
    explicit PoemLikes(Call call);

    // Flips the poem's like as the control shows it (isLiked) and returns the new value. The
    // shown count never goes below 0.
    bool onLikeButtonTapped(const PoemPtr &poem, bool isLiked);

private:
    QCoro::Task<> drain(QString poemId);

    struct Pending {
        bool like;
        QString email;
        PoemPtr poem;
        // The poem as it was shown before the tap.
        bool likedBefore;
        qint64 likesBefore;
    };
    static void show(const PoemPtr &poem, bool liked, qint64 likes);
    Call call_;
    QHash<QString, QList<Pending>> queues_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace norvind::app
