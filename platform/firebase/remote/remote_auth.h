// The identity service of norvind-server: a provider's ID token (Google's, from the desktop sign-in)
// is exchanged at the server for the server's own ID and refresh tokens; the ID token is renewed
// before it expires and its claims ("role") are the user's as the server holds them. The signed-in
// user is kept between runs in a file of the data folder that only its owner may read (the refresh
// token is a secret: it is never logged).
#pragma once

#include "firebase/auth.h"
#include "firebase/identity.h"
#include "firebase/remote/remote_connection.h"

#include <QFuture>
#include <QTimer>

#include <memory>

namespace norvind::firebase {

class RemoteAuth final : public FirebaseAuth, public IdentityProvider {
public:
    static constexpr const char *kSessionFile = "server_session.json";

    // Restores the user signed in at the last run against the same server (if any) and becomes the
    // connection's token source.
    RemoteAuth(std::shared_ptr<RemoteConnection> connection, QString dataFolder);
    ~RemoteAuth() override;
    // Makes one and installs it as the default app's identity service and the identity provider.
    static RemoteAuth *install(std::shared_ptr<RemoteConnection> connection, QString dataFolder);

    std::optional<User> currentUser() const override;
    std::optional<CallerIdentity> currentCaller() const override;
    QCoro::Task<UserCredential> signInWithCredential(AuthCredential credential) override;
    QCoro::Task<> signOut() override;
    QCoro::Task<IdTokenResult> getIdTokenResult(bool forceRefresh = false) override;
    QCoro::Task<> updateDisplayName(QString displayName) override;
    QCoro::Task<> deleteUser() override;
    QCoro::Task<UserCredential> reauthenticateWithCredential(AuthCredential credential) override;

    // The current ID token, renewed first when it is about to expire; empty when signed out.
    QCoro::Task<QString> idToken();
    // Called when the server ended the session (signed out or deleted elsewhere, refresh token no
    // longer valid): the user is signed out here already.
    void setSessionEndedHandler(std::function<void()> handler) { sessionEnded_ = std::move(handler); }

private:
    struct Session {
        QString idToken;
        QString refreshToken;
        QDateTime expiresAt;
        User user;
        QVariantMap claims;
    };
    // Takes the tokens and user of a signIn / refresh / reauthenticate answer.
    void adopt(const QJsonObject &answer);
    void clear();
    void save() const;
    void restore();
    QCoro::Task<> refresh();
    // The server refused the current ID token: renewed, which ends the session when the server
    // ended it.
    QCoro::Task<> onTokenRefused();
    void scheduleRefresh();
    IdTokenResult result() const;
    const Session &requireSession() const;

    std::shared_ptr<RemoteConnection> connection_;
    QString file_;
    QString server_; // the addresses the session belongs to
    std::optional<Session> session_;
    std::optional<QFuture<void>> refreshing_; // one renewal at a time
    QTimer refreshTimer_;
    QDateTime lastRenewal_; // a token refused right after a renewal is not renewed again at once
    std::function<void()> sessionEnded_;
};

} // namespace norvind::firebase
