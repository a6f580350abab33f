// The user record and ID-token claims of a stored user.
#include "firebase/embedded/id_token_claims.h"

namespace norvind::firebase {

// Copies the stored record field by field into the client-side user record. Provider links keep
// their stored order, which matters because idTokenClaims takes the first link as the sign-in
// provider. Custom claims are not carried over; callers pass them to idTokenClaims separately.
User userOf(const StoredUser &stored)
{
    User u;
    u.uid = stored.uid;
    u.email = stored.email;
    u.displayName = stored.displayName;
    u.photoURL = stored.photoUrl;
    u.emailVerified = stored.emailVerified;
    u.creationTime = stored.createdAt;
    u.lastSignInTime = stored.lastSignInAt;
    for (const StoredProviderLink &l : stored.providers)
        u.providerData.append(UserInfo { l.providerId, l.providerUid, l.email, l.displayName, l.photoUrl });
    return u;
}

QVariantMap idTokenClaims(const User &user, const QJsonObject &customClaims, const QString &projectId,
    const QDateTime &issuedAt, const QDateTime &expiresAt)
{
    // The sign-in provider is the first linked provider's id, or empty for a user with no links.
    const QString signInProvider
        = user.providerData.isEmpty() ? QString() : user.providerData.first().providerId;
    // Each provider id maps to a one-element list holding that account's uid. A second link with
    // the same provider id replaces the first, because insert overwrites. An "email" entry is
    // added when the user has an address.
    QVariantMap identities;
    for (const UserInfo &info : user.providerData)
        identities.insert(info.providerId, QVariantList { info.uid });
    if (!user.email.isEmpty())
        identities.insert(QStringLiteral("email"), QVariantList { user.email });
    // Custom claims go in first, so every standard claim inserted after them replaces a custom
    // claim of the same name: a custom "sub" ends up as the uid.
    QVariantMap claims = customClaims.toVariantMap();
    claims.insert(QStringLiteral("iss"), QStringLiteral("https://securetoken.google.com/") + projectId);
    claims.insert(QStringLiteral("aud"), projectId);
    claims.insert(QStringLiteral("sub"), user.uid);
    claims.insert(QStringLiteral("user_id"), user.uid);
    // auth_time, iat and exp are whole seconds since the epoch. auth_time comes from the last
    // sign-in, not from issuedAt.
    claims.insert(QStringLiteral("auth_time"), user.lastSignInTime.toSecsSinceEpoch());
    claims.insert(QStringLiteral("iat"), issuedAt.toSecsSinceEpoch());
    claims.insert(QStringLiteral("exp"), expiresAt.toSecsSinceEpoch());
    if (!user.email.isEmpty()) {
        claims.insert(QStringLiteral("email"), user.email);
        claims.insert(QStringLiteral("email_verified"), user.emailVerified);
    }
    if (!user.displayName.isEmpty())
        claims.insert(QStringLiteral("name"), user.displayName);
    claims.insert(QStringLiteral("firebase"),
        QVariantMap { { QStringLiteral("identities"), identities },
            { QStringLiteral("sign_in_provider"), signInProvider } });
    return claims;
}

} // namespace norvind::firebase
