// The server's user records in PostgreSQL: users, their linked provider accounts, their custom
// claims (the "role" of every token comes from here) and the refresh tokens, kept only as SHA-256
// digests (tables made by schema.h). The same operations as the embedded identity service's database, over
// one connection.
#pragma once

#include "pg.h"

#include <firebase/auth_store.h>

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace norvind::server {

class UserStore {
public:
    static std::optional<firebase::StoredUser> userByUid(PgConnection &db, const QString &uid);
    static QList<firebase::StoredUser> usersByEmail(PgConnection &db, const QString &email);

    struct SignInResult {
        firebase::StoredUser user;
        bool isNewUser = false;
    };
    // The user linked to the provider account, made at its first sign-in; records the sign-in time.
    static SignInResult signIn(
        PgConnection &db, const firebase::ProviderProfile &profile, const QDateTime &now);
    // Records a re-authentication; false when the provider account is not the user's.
    static bool reauthenticate(
        PgConnection &db, const QString &uid, const firebase::ProviderProfile &profile, const QDateTime &now);
    static void updateDisplayName(PgConnection &db, const QString &uid, const QString &displayName);
    // Removes the user, its provider links and its refresh tokens.
    static void deleteUser(PgConnection &db, const QString &uid);
    // Replaces the custom claims; throws std::invalid_argument for a reserved name or no such user.
    static void setCustomClaims(PgConnection &db, const QString &uid, const QJsonObject &claims);

    // A new refresh token for the user (returned once, stored as its digest).
    static QString issueRefreshToken(PgConnection &db, const QString &uid, const QDateTime &now);
    // The user a refresh token belongs to; none when unknown or revoked.
    static std::optional<QString> refreshTokenOwner(PgConnection &db, const QString &token);
    static void revokeRefreshToken(PgConnection &db, const QString &token);
};

} // namespace norvind::server
