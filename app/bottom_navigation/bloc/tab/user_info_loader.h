// Loading the signed-in user's session data at splash time (user, administrator flag, favourites,
// forum badge), the forum's last-visit check, and the reload when a connection comes back.
#pragma once

#include "models/user_favourites.h"
#include "utils/globals.h"

#include <QDateTime>
#include <QVariantMap>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace norvind::app {

// Where the loaders read from: the identity service's current user and its ID-token claims, and the
// document store's favourites and forum change time. Replaceable (tests).
struct UserInfoSources {
    std::function<std::optional<SessionUser>()> currentUser;
    std::function<QCoro::Task<QVariantMap>()> idTokenClaims; // the cached token, no forced refresh
    std::function<QCoro::Task<UserFavourites>()> userFavourites;
    std::function<QCoro::Task<QDateTime>()> lastForumChange;
};
UserInfoSources &userInfoSources();

// True when there is no user or the user's data loaded; false when loading failed (a reload then
// waits for the next connection). Never throws.
QCoro::Task<bool> getUserInfo();
QCoro::Task<UserFavourites> retrieveUserFavourites();
// True when the forum changed after the previous check. "lastVisit" is rewritten once the
// comparison succeeded (or when there was nothing to compare with).
QCoro::Task<bool> checkLastVisit();

// The session's values back to their start: no user, not an administrator, no changed name, empty
// favourites, no badge. Also ends a pending reload, so that it cannot write for an earlier user.
void resetSession();
// Whether a reload waits for a connection.
bool userInfoRetryPending();

} // namespace norvind::app
