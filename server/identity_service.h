// The server's identity service: exchanges a verified Google ID token for the server's own ID token
// (RS256, claims from the user records, "role" included) and an opaque refresh token; refreshes,
// re-authenticates, renames, deletes and signs out; and turns a presented ID token into the verified
// caller every other request runs with.
#pragma once

#include "token_revocations.h"
#include "token_signer.h"

#include <docstore/postgres/postgres_pool.h>
#include <firebase/auth.h>
#include <firebase/auth_token_verifier.h>
#include <firebase/embedded/auth_store.h>
#include <firebase/identity.h>

#include <QJsonObject>
#include <qcoro/qcorotask.h>

#include <chrono>

namespace norvind::server {

struct IdentityConfig {
    QString projectId; // the audience of the server's ID tokens
    firebase::IdTokenVerifierConfig google;
    std::chrono::seconds idTokenLifetime { 3600 };
    // Deleting the user needs a sign-in or re-authentication at most this long ago.
    std::chrono::seconds recentLoginWindow { 300 };
    // A refresh token replaced by a refresh is still good this long (refreshes racing with it).
    std::chrono::seconds refreshReuseGrace { 30 };
    // A refresh token unused this long is refused.
    std::chrono::seconds refreshTokenIdle { std::chrono::hours(24 * 30) };
};

class IdentityService {
public:
    IdentityService(IdentityConfig config, docstore::postgres::Pool &database, const TokenSigner &signer,
        TokenRevocations &revocations);

    // The caller a server ID token names: signature, issuer, audience, validity and revocation
    // checked. Throws FirebaseException "unauthenticated" for any other token.
    firebase::CallerIdentity verify(const QByteArray &idToken) const;
    // The ID tokens refused before they expire; tells when some of them are.
    TokenRevocations &revocations() { return revocations_; }
    const IdentityConfig &config() const { return config_; }

    // The requests of server/README.md ("Identity"); each answers its JSON body or throws
    // FirebaseException with the identity service's codes.
    QCoro::Task<QJsonObject> signIn(QJsonObject body);
    QCoro::Task<QJsonObject> refresh(QJsonObject body);
    QCoro::Task<QJsonObject> reauthenticate(firebase::CallerIdentity caller, QJsonObject body);
    QCoro::Task<QJsonObject> updateProfile(firebase::CallerIdentity caller, QJsonObject body);
    QCoro::Task<QJsonObject> deleteUser(firebase::CallerIdentity caller);
    QCoro::Task<QJsonObject> signOut(QJsonObject body);

private:
    QCoro::Task<firebase::ProviderProfile> verifyCredential(QJsonObject body);
    // The answer of a sign-in or refresh: an ID token of the session, issued no earlier than the
    // user's tokens are valid (seconds), and the refresh token when there is a new one.
    QJsonObject session(const firebase::StoredUser &user, const QString &sessionId, qint64 validAfter,
        const QString &refreshToken, bool isNewUser) const;
    firebase::CallerIdentity callerOf(const firebase::StoredUser &user) const;

    IdentityConfig config_;
    docstore::postgres::Pool &database_;
    const TokenSigner &signer_;
    TokenRevocations &revocations_;
    firebase::IdTokenVerifier google_;
};

} // namespace norvind::server
