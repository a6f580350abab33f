// The sign-in facade over the identity service and the desktop Google sign-in (Auth), the provider
// that hands the current facade to every screen (AuthProvider), and the view objects of the auth
// gate and the login page.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class QJSEngine;
class QQmlEngine;

namespace norvind::app {

// The platform's Google sign-in client; on the desktop it holds no session of its own.
class GoogleSignInClient {
public:
    QCoro::Task<> signOut() { co_return; }
};

class Auth : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("AuthProvider.auth is the current facade.")
public:
    explicit Auth(QObject *parent = nullptr)
        : QObject(parent)
    { }
    // The uid of the user signed in to the identity service, or "".
    QCoro::Task<QString> currentUser();
    // Signs in with Google and returns the uid; every error reaches the caller unchanged.
    QCoro::Task<QString> googleSignIn();
    // Signs out of Google, then of the identity service; the session's values start afresh.
    QCoro::Task<> signOut();

private:
    GoogleSignInClient googleSignIn_;
};

// Holds the Auth that screens below the root use; the root makes a new one on each rebuild.
class AuthProvider : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(norvind::app::Auth *auth READ auth NOTIFY authChanged)
public:
    static AuthProvider &instance();
    static AuthProvider &of() { return instance(); }
    static AuthProvider *create(QQmlEngine *, QJSEngine *);
    Auth *auth() const { return auth_; }
    // A new Auth; dependants are told, as the instance differs.
    Q_INVOKABLE void rebuild();

Q_SIGNALS:
    void authChanged();

private:
    AuthProvider();
    QPointer<Auth> auth_;
};

// The auth gate's state: asks for the current user whenever the provider's Auth changes.
class AuthGate : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(AuthStatus status READ status NOTIFY statusChanged)
public:
    enum AuthStatus { NotDetermined = 0, NotSignedIn = 1, SignedIn = 2 };
    Q_ENUM(AuthStatus)

    explicit AuthGate(QObject *parent = nullptr);
    AuthStatus status() const { return status_; }
    // The login page's sign-in callback.
    Q_INVOKABLE void signedIn() { setStatus(SignedIn); }

Q_SIGNALS:
    void statusChanged();

private:
    QCoro::Task<> check();
    void setStatus(AuthStatus s);
    AuthStatus status_ = NotDetermined;
};

// The login page's state and actions.
class LoginController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool terms READ terms WRITE setTerms NOTIFY changed)
public:
    explicit LoginController(QObject *parent = nullptr)
        : QObject(parent)
    { }
    bool loading() const { return loading_; }
    bool terms() const { return terms_; }
    void setTerms(bool t);

    Q_INVOKABLE void signIn();
    // Opens the product site's page ("/termsInt.html", "/privacyInt.html").
    Q_INVOKABLE void openSitePage(const QString &path);

Q_SIGNALS:
    void changed();
    void signedIn();

private:
    QCoro::Task<> runSignIn();
    bool loading_ = false;
    bool terms_ = false;
};

// Stands in for the identity service (tests): the current uid, the sign-in with a Google ID token
// (returns the uid) and the sign-out.
struct IdentityOverride {
    std::function<QString()> currentUid;
    std::function<QCoro::Task<QString>(QString idToken)> signIn;
    std::function<QCoro::Task<>()> signOut;
};
void setIdentityOverride(std::optional<IdentityOverride> identity);

// Points the user-data loaders at the identity service (the document store's readers join when
// the repository is there).
void installUserInfoSources();

} // namespace norvind::app
