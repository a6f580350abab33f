// A user's counters as the profile shows them, read from the user's document.
#pragma once

#include <QVariantMap>

namespace norvind::app {

struct UserStats {
    qint64 nbPoems = 0;
    qint64 nbComments = 0;
    qint64 nbQuestions = 0;

    // Missing counters are 0. "memberSince", "premium" and "lastChangeOfName" are checked (time
    // stamp, boolean, time stamp) and not kept; a mistyped value throws ModelError naming the key.
    static UserStats fromMap(const QVariantMap &data);
};

} // namespace norvind::app
