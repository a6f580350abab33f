// The server's user records in PostgreSQL: users, their linked provider accounts, their custom
// claims (the "role" of every token comes from here) and the refresh tokens, kept only as SHA-256
// digests (tables made by schema.h). The same operations as the embedded identity service's database, over
// one connection.
#pragma once

#include <docstore/postgres/postgres_connection.h>

#include <firebase/embedded/auth_store.h>

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace norvind::server {

class UserStore {
public:
    static std::optional<firebase::StoredUser> userByUid(
        firebase::postgres::Connection &db, const QString &uid);
    static QList<firebase::StoredUser> usersByEmail(firebase::postgres::Connection &db, const QString &email);

    struct SignInResult {
        firebase::StoredUser user;
        bool isNewUser = false;
    };
    // The user linked to the provider account, made at its first sign-in; records the sign-in time.
    static SignInResult signIn(
        firebase::postgres::Connection &db, const firebase::ProviderProfile &profile, const QDateTime &now);
    // Records a re-authentication; false when the provider account is not the user's.
    static bool reauthenticate(firebase::postgres::Connection &db, const QString &uid,
        const firebase::ProviderProfile &profile, const QDateTime &now);
    static void updateDisplayName(
        firebase::postgres::Connection &db, const QString &uid, const QString &displayName);
    // Removes the user, its provider links and its refresh tokens.
    static void deleteUser(firebase::postgres::Connection &db, const QString &uid);
    // Replaces the custom claims; throws std::invalid_argument for a reserved name or no such user.
    static void setCustomClaims(
        firebase::postgres::Connection &db, const QString &uid, const QJsonObject &claims);

    // A new refresh token for the user (returned once, stored as its digest).
    static QString issueRefreshToken(
        firebase::postgres::Connection &db, const QString &uid, const QDateTime &now);
    // The user a refresh token belongs to; none when unknown or revoked.
    static std::optional<QString> refreshTokenOwner(firebase::postgres::Connection &db, const QString &token);
    static void revokeRefreshToken(firebase::postgres::Connection &db, const QString &token);
};

} // namespace norvind::server
