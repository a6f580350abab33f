/*
 * Wraps the Firebase identity service for Google sign-in, sign-out and reading the current uid,
 * with a process-wide override that, once set, replaces every identity call. AuthProvider is a
 * singleton that lives until exit and hands QML one Auth. rebuild swaps in a new Auth and emits
 * authChanged, which makes every AuthGate check again whether a uid exists. LoginController allows
 * a sign-in only with the terms accepted and none already running. installUserInfoSources fills
 * the user-info loader's callbacks from the identity service and the repository.
 */
#include "authentication/auth.h"

#include "authentication/authentication_logging.h"
#include "authentication/google_desktop_sign_in.h"
#include "bottom_navigation/bloc/tab/user_info_loader.h"
#include "core/config.h"
#include "core/env.h"
#include "repositories/firestore_repository.h"
#include "repositories/notifications_repository.h"
#include "utils/launch.h"
#include "utils/qml_singleton.h"
#include "utils/utils.h"

#include <firebase/auth.h>

#include <QDebug>

namespace norvind::app {

namespace {

std::optional<IdentityOverride> &identityOverride()
{
    // Empty until setIdentityOverride is called; every Auth method checks it before touching the
    // identity service.
    static std::optional<IdentityOverride> o;
    return o;
}
[[noreturn]] void noIdentity()
{
    throw std::runtime_error("The identity service is not available.");
}
firebase::FirebaseAuth &identity()
{
    auto *auth = firebase::FirebaseAuth::instance();
    if (!auth)
        noIdentity();
    return *auth;
}
} // namespace

void setIdentityOverride(std::optional<IdentityOverride> identity)
{
    identityOverride() = std::move(identity);
}

QCoro::Task<QString> Auth::currentUser()
{
    // With an override set, the identity service is never reached, so a missing service does not
    // throw here.
    if (identityOverride())
        co_return identityOverride()->currentUid();
    const auto user = identity().currentUser();
    // An empty string means no user; AuthGate reads it as NotSignedIn.
    co_return user ? user->uid : QString();
}

QCoro::Task<QString> Auth::googleSignIn()
{
    const std::optional<QString> clientId = Env::get(QStringLiteral("GOOGLE_DESKTOP_CLIENT_ID"));
    const std::optional<QString> clientSecret = Env::get(QStringLiteral("GOOGLE_DESKTOP_CLIENT_SECRET"));
    // A missing or empty client id fails before any browser flow starts; the secret may be absent.
    if (!clientId || clientId->isEmpty())
        throw SignInStateError(
            "GOOGLE_DESKTOP_CLIENT_ID is not set in .env — cannot sign in with Google on this platform.");
    GoogleDesktopSignIn google(*clientId, clientSecret);
    // Named awaits (GCC 12): docs/ARCHITECTURE.md.
    auto signingIn = google.signIn();
    const QString idToken = co_await signingIn;
    // The Google token goes to the override's sign-in instead of the identity service.
    if (identityOverride()) {
        auto overridden = identityOverride()->signIn(idToken);
        co_return co_await overridden;
    }
    auto signingInToIdentity
        = identity().signInWithCredential(firebase::GoogleAuthProvider::credential(idToken));
    const firebase::UserCredential result = co_await signingInToIdentity;
    // A credential without a user is treated as a failed sign-in.
    if (!result.user)
        throw std::runtime_error("The sign-in returned no user.");
    co_return result.user->uid;
}

QCoro::Task<> Auth::signOut()
{
    // The Google session is closed first on both paths; a throw here skips the identity sign-out
    // and the session reset.
    co_await googleSignIn_.signOut();
    if (identityOverride()) {
        co_await identityOverride()->signOut();
        resetSession();
        NotificationApi::followUser({});
        co_return;
    }
    co_await identity().signOut();
    // A later user must not see this user's data, nor a pending reload finish for it.
    resetSession();
    NotificationApi::followUser({});
}

AuthProvider &AuthProvider::instance()
{
    // Never deleted, so QML and C++ callers can hold the reference for the whole run.
    static auto *p = new AuthProvider; // lives until exit, as QML holds it
    return *p;
}

AuthProvider *AuthProvider::create(QQmlEngine *, QJSEngine *)
{
    return cppOwnedSingleton(&instance());
}

AuthProvider::AuthProvider()
    : auth_(new Auth(this))
{ }

void AuthProvider::rebuild()
{
    // deleteLater waits for the event loop, so code already holding the old Auth can finish this
    // turn.
    if (auth_)
        auth_->deleteLater();
    auth_ = new Auth(this);
    Q_EMIT authChanged();
}

AuthGate::AuthGate(QObject *parent)
    : QObject(parent)
{
    // Every rebuild of the Auth makes the gate read the current user again.
    connect(&AuthProvider::instance(), &AuthProvider::authChanged, this, [this] { check(); });
    check();
}

void AuthGate::setStatus(AuthStatus s)
{
    if (s == status_)
        return;
    status_ = s;
    Q_EMIT statusChanged();
}

QCoro::Task<> AuthGate::check()
{
    QPointer<AuthGate> self(this);
    QString uid;
    try {
        // A failed read leaves the uid empty, so the gate shows NotSignedIn.
        uid = co_await AuthProvider::of().auth()->currentUser();
    } catch (const std::exception &e) {
        qCWarning(lcAuthentication).noquote() << "The current user could not be read:" << e.what();
    }
    if (self)
        self->setStatus(uid.isEmpty() ? NotSignedIn : SignedIn);
}

void LoginController::setTerms(bool t)
{
    if (t == terms_)
        return;
    terms_ = t;
    Q_EMIT changed();
}

void LoginController::signIn()
{
    // Taps while a sign-in is running are ignored.
    if (loading_)
        return;
    if (!terms_) {
        Utils::showInfo(QStringLiteral("You need to accept the terms and conditions"));
        return;
    }
    loading_ = true;
    Q_EMIT changed();
    // The task is not awaited; the loading flag is cleared only when it fails.
    runSignIn();
}

QCoro::Task<> LoginController::runSignIn()
{
    QPointer<LoginController> self(this);
    try {
        co_await AuthProvider::of().auth()->googleSignIn();
        if (self)
            Q_EMIT self->signedIn(); // the loading flag stays set
    } catch (const std::exception &e) {
        const QString message = QString::fromUtf8(e.what());
        if (self) {
            self->loading_ = false;
            Q_EMIT self->changed();
        }
        Utils::showInfo(QStringLiteral("Sign-in failed: ") + message);
    }
}

void LoginController::openSitePage(const QString &path)
{
    const QString url = config::productSite() + path;
    // The URL is passed by value so the coroutine keeps its own copy after this method returns.
    [](QString url) -> QCoro::Task<> {
        try {
            co_await launchURL(url);
        } catch (const std::exception &) {
            // Nothing is shown to the user.
            qCWarning(lcAuthentication).noquote() << "Could not launch " + url;
        }
    }(url);
}

void installUserInfoSources()
{
    UserInfoSources &s = userInfoSources();
    s.currentUser = []() -> std::optional<SessionUser> {
        auto *auth = firebase::FirebaseAuth::instance();
        // Without an identity instance the loader sees no user instead of an exception.
        const auto user = auth ? auth->currentUser() : std::nullopt;
        if (!user)
            return std::nullopt;
        return SessionUser { user->uid, user->email, user->displayName, user->photoURL };
    };
    s.userFavourites = []() -> QCoro::Task<UserFavourites> {
        auto reading = FirestoreRepository::instance().getUserFavourites();
        co_return co_await reading;
    };
    s.lastForumChange = []() -> QCoro::Task<QDateTime> {
        auto reading = FirestoreRepository::instance().getLastChangesInForum();
        co_return co_await reading;
    };
    s.idTokenClaims = []() -> QCoro::Task<QVariantMap> {
        // With false, a cached token may be used instead of forcing a refresh before the claims
        // are read.
        co_return (co_await identity().getIdTokenResult(false)).claims;
    };
}

} // namespace norvind::app
