// The identity service's client interface (users, credentials, ID-token results) and the instance
// of the default app.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>

namespace norvind::firebase {

// An error of the identity service: a code such as "invalid-credential", "requires-recent-login",
// "no-current-user", and a message. Its text form is "[firebase_auth/<code>] <message>".
class FirebaseAuthException : public std::runtime_error {
public:
    FirebaseAuthException(QString code, QString message);
    const QString &code() const { return code_; }
    const QString &message() const { return message_; }

private:
    QString code_;
    QString message_;
};

// One sign-in provider linked to a user.
struct UserInfo {
    QString providerId; // "google.com", "apple.com"
    QString uid; // the user's id at that provider
    QString email;
    QString displayName;
    QString photoURL;
    bool operator==(const UserInfo &) const = default;
};

struct User {
    QString uid;
    QString email; // empty when the provider gave none
    QString displayName;
    QString photoURL;
    bool emailVerified = false;
    QDateTime creationTime;
    QDateTime lastSignInTime;
    QList<UserInfo> providerData; // the linked sign-in providers
    bool operator==(const User &) const = default;
};

struct AuthCredential {
    QString providerId;
    QString idToken;
    QString accessToken;
};

class GoogleAuthProvider {
public:
    static QString providerId() { return QStringLiteral("google.com"); }
    static AuthCredential credential(const QString &idToken, const QString &accessToken = {});
};

class AppleAuthProvider {
public:
    static QString providerId() { return QStringLiteral("apple.com"); }
};

struct AdditionalUserInfo {
    bool isNewUser = false;
    QString providerId;
};

struct UserCredential {
    std::optional<User> user;
    AdditionalUserInfo additionalUserInfo;
};

struct IdTokenResult {
    QString token; // opaque; never logged
    QDateTime authTime;
    QDateTime issuedAtTime;
    QDateTime expirationTime;
    QString signInProvider;
    QVariantMap claims; // the standard claims and the user's custom claims ("role", ...)
};

class FirebaseAuth {
public:
    // Obtains a provider credential interactively (a browser sign-in), for re-authentication.
    using InteractiveSignIn = std::function<QCoro::Task<AuthCredential>()>;

    virtual ~FirebaseAuth() = default;

    // The identity service of the default app; nullptr until one is installed.
    static FirebaseAuth *instance();
    static void setInstance(std::unique_ptr<FirebaseAuth> auth);

    // The signed-in user, kept between runs; nullopt when none.
    virtual std::optional<User> currentUser() const = 0;
    virtual QCoro::Task<UserCredential> signInWithCredential(AuthCredential credential) = 0;
    virtual QCoro::Task<> signOut() = 0;
    // The current user's ID-token result; a cached one unless it expired or a refresh is forced.
    virtual QCoro::Task<IdTokenResult> getIdTokenResult(bool forceRefresh = false) = 0;
    virtual QCoro::Task<> updateDisplayName(QString displayName) = 0;
    // Deletes the current user; fails with "requires-recent-login" when the last sign-in is too old.
    virtual QCoro::Task<> deleteUser() = 0;
    // Re-authenticates the current user with a credential of one of its providers (same account).
    virtual QCoro::Task<UserCredential> reauthenticateWithCredential(AuthCredential credential) = 0;

    // Interactive re-authentication with a provider: runs the sign-in registered for that provider
    // and re-authenticates with its credential; "operation-not-allowed" when none is registered.
    QCoro::Task<UserCredential> reauthenticateWithProvider(QString providerId);
    void setInteractiveSignIn(const QString &providerId, InteractiveSignIn signIn);

private:
    std::map<QString, InteractiveSignIn> interactive_;
};

} // namespace norvind::firebase
