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

#include <chrono>
#include <optional>

namespace norvind::server {

class UserStore {
public:
    static std::optional<firebase::StoredUser> userByUid(
        docstore::postgres::Connection &db, const QString &uid);
    static QList<firebase::StoredUser> usersByEmail(docstore::postgres::Connection &db, const QString &email);

    struct SignInResult {
        firebase::StoredUser user;
        bool isNewUser = false;
    };
    // The user linked to the provider account, made at its first sign-in; records the sign-in time.
    static SignInResult signIn(
        docstore::postgres::Connection &db, const firebase::ProviderProfile &profile, const QDateTime &now);
    // Records a re-authentication; false when the provider account is not the user's.
    static bool reauthenticate(docstore::postgres::Connection &db, const QString &uid,
        const firebase::ProviderProfile &profile, const QDateTime &now);
    static void updateDisplayName(
        docstore::postgres::Connection &db, const QString &uid, const QString &displayName);

    // ID tokens of a subject issued before a time refused everywhere (server/token_revocations.h),
    // as recorded and announced to every instance.
    struct Revocation {
        QString subject;
        qint64 validAfter = 0; // seconds
    };
    // Removes the user, its provider links and its refresh tokens, and revokes its ID tokens.
    static Revocation deleteUser(
        docstore::postgres::Connection &db, const QString &uid, const QDateTime &now);
    // Replaces the custom claims and revokes the user's ID tokens issued before (they carry the old
    // ones); throws std::invalid_argument for a reserved name or no such user.
    static void setCustomClaims(
        docstore::postgres::Connection &db, const QString &uid, const QJsonObject &claims);
    // The time (seconds) before which the user's ID tokens are refused: a new one is issued no earlier.
    static qint64 tokensValidAfter(docstore::postgres::Connection &db, const QString &uid);

    // One sign-in of a user on one device: its id is in every ID token issued to it, and its
    // refresh token is replaced at each use.
    struct Session {
        QString uid;
        QString sessionId;
        QString refreshToken; // returned once, stored as its digest
    };
    // A new session of the user with its first refresh token.
    static Session startSession(docstore::postgres::Connection &db, const QString &uid, const QDateTime &now);
    // The session of a refresh token with the token that replaces it. None when the token is unknown,
    // was replaced longer than grace ago, or was not used for longer than idle. A replaced token
    // stays good for the grace, so that two refreshes racing with one token both succeed.
    static std::optional<Session> refresh(docstore::postgres::Connection &db, const QString &token,
        const QDateTime &now, std::chrono::seconds grace, std::chrono::seconds idle);
    // Ends the refresh token's session: its refresh tokens are removed and its ID tokens revoked.
    // None when the token is unknown.
    static std::optional<Revocation> endSession(
        docstore::postgres::Connection &db, const QString &token, const QDateTime &now);
    // Removes the refresh tokens unused for longer than idle and the revocations no token needs.
    static void sweep(docstore::postgres::Connection &db, const QDateTime &now, std::chrono::seconds idle);
};

} // namespace norvind::server
