// What an ID token of the identity service says about a user: the user record of a stored user and
// the claims of its tokens (standard, Firebase and custom ones such as "role"). Shared by the
// embedded identity service and norvind-server, so a token means the same on both.
#pragma once

#include "firebase/auth.h"
#include "firebase/embedded/auth_store.h"

#include <QJsonObject>
#include <QVariantMap>

namespace norvind::firebase {

User userOf(const StoredUser &stored);

// The claims of an ID token issued to the user for the project (issuer
// "https://securetoken.google.com/<project>", audience the project id).
QVariantMap idTokenClaims(const User &user, const QJsonObject &customClaims, const QString &projectId,
    const QDateTime &issuedAt, const QDateTime &expiresAt);

} // namespace norvind::firebase
