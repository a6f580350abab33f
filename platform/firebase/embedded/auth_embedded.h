// The embedded identity service: accepts a provider ID token only after verifying it, keeps users and
// the signed-in user in the services' data folder, issues ID-token results with the users' claims.
#pragma once

#include "firebase/auth.h"
#include "firebase/auth_token_verifier.h"
#include "firebase/identity.h"

#include <QJsonObject>
#include <QThreadPool>

#include <chrono>
#include <memory>

namespace norvind::firebase {

class AuthStore;
struct StoredUser;

struct EmbeddedAuthConfig {
    QString dataFolder;
    QString projectId; // the audience of the ID tokens this service issues
    IdTokenVerifierConfig google;
    // Deleting the user needs a sign-in or re-authentication at most this long ago.
    std::chrono::seconds recentLoginWindow { 300 };
    std::chrono::seconds idTokenLifetime { 3600 };
};

// Also the services' identity provider: the document store's rules and the callable functions see
// the signed-in user with the claims of its current ID token. After every sign-in the backend's
// sign-in hooks run (notifyUserSignedIn) before the sign-in completes; their failure is logged and
// does not undo the sign-in.
class EmbeddedAuth : public FirebaseAuth, public IdentityProvider {
public:
    // Opens the user database in the data folder and restores the user signed in at the last run.
    static QCoro::Task<std::unique_ptr<EmbeddedAuth>> open(EmbeddedAuthConfig config);
    // Opens it and installs it as the default app's identity service and the services' identity
    // provider; returns the installed instance.
    static QCoro::Task<EmbeddedAuth *> install(EmbeddedAuthConfig config);
    ~EmbeddedAuth() override;

    IdTokenVerifier &verifier() { return verifier_; }
    // For tests: the clock of sign-in times and token validity.
    void setClock(std::function<QDateTime()> now);

    std::optional<User> currentUser() const override { return current_; }
    std::optional<CallerIdentity> currentCaller() const override;
    QCoro::Task<UserCredential> signInWithCredential(AuthCredential credential) override;
    QCoro::Task<> signOut() override;
    QCoro::Task<IdTokenResult> getIdTokenResult(bool forceRefresh = false) override;
    QCoro::Task<> updateDisplayName(QString displayName) override;
    QCoro::Task<> deleteUser() override;
    QCoro::Task<UserCredential> reauthenticateWithCredential(AuthCredential credential) override;

private:
    explicit EmbeddedAuth(EmbeddedAuthConfig config);
    template <typename F> auto onStore(F work);
    QCoro::Task<VerifiedIdToken> verifyCredential(const AuthCredential &credential);
    void setCurrent(const std::optional<StoredUser> &user);
    IdTokenResult mintToken() const;
    QVariantMap claims(const QDateTime &issuedAt, const QDateTime &expiresAt) const;
    const User &requireUser() const;

    EmbeddedAuthConfig config_;
    IdTokenVerifier verifier_;
    QThreadPool pool_; // one thread: the store is used by one thread at a time, in call order
    std::shared_ptr<AuthStore> store_;
    std::optional<User> current_;
    QJsonObject currentClaims_;
    std::optional<IdTokenResult> token_;
    std::function<QDateTime()> now_;
};

} // namespace norvind::firebase
