/*
 * Signs users in by verifying a provider ID token, records them through AuthStore, and keeps the
 * signed-in user, its custom claims and a cached ID-token result in memory. Every store access
 * goes through onStore, which queues work on a one-thread pool so store calls run in the order
 * they were made. open builds the store on that pool and then restores the user saved as signed
 * in. setCurrent is the one place that replaces the in-memory user, and it always drops the cached
 * token. Sign-in and deletion run the backend's hooks after the store change, and a hook failure
 * is only logged.
 */
#include "firebase/embedded/auth_embedded.h"

#include "firebase/embedded/auth_store.h"
#include "firebase/embedded/id_token_claims.h"
#include "firebase/jwt.h"
#include "firebase/logging.h"
#include "firebase/pool_task.h"
#include "firebase/text_rules.h"

#include <QDebug>
#include <QJsonArray>

namespace norvind::firebase {

namespace {

// Shared by requireUser and getIdTokenResult, so both report a missing user with the same code and
// text.
FirebaseAuthException noCurrentUser()
{
    return FirebaseAuthException(QStringLiteral("no-current-user"), QStringLiteral("No user is signed in."));
}

} // namespace

EmbeddedAuth::EmbeddedAuth(EmbeddedAuthConfig config)
    : config_(std::move(config))
    , verifier_(config_.google)
    , now_([] { return QDateTime::currentDateTimeUtc(); })
{
    // A single thread makes store work run one task at a time, in the order onStore queued it.
    pool_.setMaxThreadCount(1);
}

EmbeddedAuth::~EmbeddedAuth()
{
    // Unregisters only when this instance is still the registered provider, so another registered
    // provider is left in place.
    if (identityProvider() == this)
        setIdentityProvider(nullptr);
    // Lets queued store work finish before the members it may reach are destroyed.
    pool_.waitForDone();
}

template <typename F> auto EmbeddedAuth::onStore(F work)
{
    // The lambda copies the shared pointer, so the store stays alive while the work waits in the
    // queue; work receives a reference and its result comes back through runOn.
    return runOn(pool_, [store = store_, work]() { return work(*store); });
}

void EmbeddedAuth::setClock(std::function<QDateTime()> now)
{
    // The same clock is handed to the verifier, so token checks and sign-in times agree.
    now_ = now;
    verifier_.setClock(std::move(now));
}

QCoro::Task<std::unique_ptr<EmbeddedAuth>> EmbeddedAuth::open(EmbeddedAuthConfig config)
{
    std::unique_ptr<EmbeddedAuth> auth(new EmbeddedAuth(std::move(config)));
    const QString folder = auth->config_.dataFolder;
    // The store is constructed on the pool thread, where its file and schema work runs.
    auto opening = runOn(auth->pool_, [folder] { return std::make_shared<AuthStore>(folder); });
    auth->store_ = co_await opening;
    // Must follow the assignment above: onStore copies store_ when it is called. A saved uid whose
    // user row is gone yields nullopt, which restores a signed-out state.
    auto reading = auth->onStore([](AuthStore &store) -> std::optional<StoredUser> {
        const auto uid = store.signedInUid();
        return uid ? store.userByUid(*uid) : std::nullopt;
    });
    const auto user = co_await reading;
    auth->setCurrent(user);
    co_return auth;
}

QCoro::Task<EmbeddedAuth *> EmbeddedAuth::install(EmbeddedAuthConfig config)
{
    auto opening = open(std::move(config));
    std::unique_ptr<EmbeddedAuth> auth = co_await opening;
    EmbeddedAuth *raw = auth.get();
    // The provider is registered with the raw pointer before ownership moves to
    // FirebaseAuth::setInstance; the destructor removes the registration again.
    setIdentityProvider(raw);
    FirebaseAuth::setInstance(std::move(auth));
    co_return raw;
}

void EmbeddedAuth::setCurrent(const std::optional<StoredUser> &user)
{
    // Any change of user, including a refresh of the same one, drops the cached token, so the next
    // getIdTokenResult mints one with the new claims.
    token_.reset();
    if (!user) {
        current_.reset();
        currentClaims_ = {};
        return;
    }
    current_ = userOf(*user);
    currentClaims_ = user->customClaims;
}

const User &EmbeddedAuth::requireUser() const
{
    if (!current_)
        throw noCurrentUser();
    return *current_;
}

QCoro::Task<VerifiedIdToken> EmbeddedAuth::verifyCredential(const AuthCredential &credential)
{
    // Only the Google provider is accepted; any other provider id is refused before any token
    // work.
    if (credential.providerId != GoogleAuthProvider::providerId())
        throw FirebaseAuthException(QStringLiteral("operation-not-allowed"),
            QStringLiteral("Sign-in with %1 is not enabled.").arg(credential.providerId));
    if (credential.idToken.isEmpty())
        throw FirebaseAuthException(
            QStringLiteral("invalid-credential"), QStringLiteral("The credential holds no ID token."));
    // The await stays inside the try so verifier errors raised while waiting are translated.
    // Unavailable signing keys become network-request-failed; every other IdTokenError becomes
    // invalid-credential.
    try {
        auto verifying = verifier_.verify(credential.idToken);
        co_return co_await verifying;
    } catch (const IdTokenError &e) {
        const bool network = e.reason() == IdTokenError::Reason::KeysUnavailable;
        throw FirebaseAuthException(
            network ? QStringLiteral("network-request-failed") : QStringLiteral("invalid-credential"),
            QString::fromStdString(e.what()));
    }
}

QCoro::Task<UserCredential> EmbeddedAuth::signInWithCredential(AuthCredential credential)
{
    auto verifying = verifyCredential(credential);
    const VerifiedIdToken verified = co_await verifying;
    ProviderProfile profile { credential.providerId, verified.subject, verified.email, verified.emailVerified,
        verified.name, verified.picture };
    const QDateTime now = now_();
    // The store either links the profile to an existing user or creates one, and records it as
    // signed in, in one transaction.
    auto storing = onStore([profile, now](AuthStore &store) { return store.signIn(profile, now); });
    const auto result = co_await storing;
    setCurrent(result.user);
    // The credential is built before the hooks run, so a failing hook cannot change what the
    // caller receives.
    UserCredential out { current_, AdditionalUserInfo { result.isNewUser, credential.providerId } };
    if (const auto caller = currentCaller()) {
        try {
            auto hooks = notifyUserSignedIn(*caller);
            co_await hooks;
        } catch (const std::exception &e) {
            qCWarning(lcFirebase).noquote() << "identity service: a sign-in hook failed:" << e.what();
        }
    }
    co_return out;
}

QCoro::Task<> EmbeddedAuth::signOut()
{
    // The store is cleared first; if that throws, the in-memory user stays signed in.
    auto storing = onStore([](AuthStore &store) { store.setSignedInUid(std::nullopt); });
    co_await storing;
    setCurrent(std::nullopt);
}

QVariantMap EmbeddedAuth::claims(const QDateTime &issuedAt, const QDateTime &expiresAt) const
{
    // Dereferences current_ without a check; callers must have a signed-in user.
    return idTokenClaims(*current_, currentClaims_, config_.projectId, issuedAt, expiresAt);
}

IdTokenResult EmbeddedAuth::mintToken() const
{
    const User &user = *current_;
    IdTokenResult r;
    r.token = jwt::randomToken();
    r.issuedAtTime = now_();
    // Expiry is the issue time plus the configured lifetime, e.g. 10:00:00 plus 3600 seconds gives
    // 11:00:00.
    r.expirationTime = r.issuedAtTime.addSecs(config_.idTokenLifetime.count());
    r.authTime = user.lastSignInTime;
    // The first provider link names the sign-in provider; a user without links gets an empty
    // provider.
    r.signInProvider = user.providerData.isEmpty() ? QString() : user.providerData.first().providerId;
    r.claims = claims(r.issuedAtTime, r.expirationTime);
    return r;
}

std::optional<CallerIdentity> EmbeddedAuth::currentCaller() const
{
    if (!current_)
        return std::nullopt;
    CallerIdentity caller;
    caller.uid = current_->uid;
    caller.email = current_->email;
    caller.emailVerified = current_->emailVerified;
    caller.displayName = current_->displayName;
    // A cached token lends its claims; otherwise claims are built for a token issued now, without
    // caching one.
    if (token_) {
        caller.claims = token_->claims;
    } else {
        const QDateTime now = now_();
        caller.claims = claims(now, now.addSecs(config_.idTokenLifetime.count()));
    }
    return caller;
}

QCoro::Task<IdTokenResult> EmbeddedAuth::getIdTokenResult(bool forceRefresh)
{
    const QString uid = requireUser().uid;
    // The cached token is reused only when it exists, no refresh is forced and the clock is still
    // before its expiry.
    if (token_ && !forceRefresh && now_() < token_->expirationTime)
        co_return IdTokenResult(*token_); // a copy: QCoro moves from a returned lvalue
    // A fresh token carries the claims as they are now (set by the claims tool meanwhile).
    auto reading = onStore([uid](AuthStore &store) { return store.userByUid(uid); });
    const auto stored = co_await reading;
    // Another sign-in or a sign-out may have happened during the await; the result is then refused
    // rather than applied to the wrong user.
    if (!current_ || current_->uid != uid)
        throw noCurrentUser();
    // A user deleted from the store is signed out here before the error is thrown.
    if (!stored) {
        auto signingOut = signOut();
        co_await signingOut;
        throw FirebaseAuthException(
            QStringLiteral("user-not-found"), QStringLiteral("The user has been deleted."));
    }
    setCurrent(stored);
    token_ = mintToken();
    co_return IdTokenResult(*token_);
}

QCoro::Task<> EmbeddedAuth::updateDisplayName(QString displayName)
{
    const QString uid = requireUser().uid;
    if (const QString problem = displayNameProblem(displayName); !problem.isEmpty())
        throw FirebaseAuthException(QStringLiteral("invalid-argument"), problem);
    auto storing
        = onStore([uid, displayName](AuthStore &store) { store.updateDisplayName(uid, displayName); });
    co_await storing;
    // The in-memory name changes only when the same user is still signed in; dropping the token
    // makes the next one carry the new name.
    if (current_ && current_->uid == uid) {
        current_->displayName = displayName;
        token_.reset();
    }
}

QCoro::Task<> EmbeddedAuth::deleteUser()
{
    const User user = requireUser();
    // Example: last sign-in at 10:00:00 and now 10:06:00 gives 360 seconds, more than the default
    // 300, so the deletion is refused.
    if (user.lastSignInTime.secsTo(now_()) > config_.recentLoginWindow.count())
        throw FirebaseAuthException(QStringLiteral("requires-recent-login"),
            QStringLiteral("This operation is sensitive and requires recent "
                           "authentication. Log in again before retrying this "
                           "request."));
    // Taken before the deletion, so the deletion hooks still see the user's uid, email and claims.
    const std::optional<CallerIdentity> deleted = currentCaller();
    auto storing = onStore([uid = user.uid](AuthStore &store) { store.deleteUser(uid); });
    co_await storing;
    if (current_ && current_->uid == user.uid)
        setCurrent(std::nullopt);
    if (deleted) {
        try {
            auto hooks = notifyUserDeleted(*deleted);
            co_await hooks;
        } catch (const std::exception &e) {
            qCWarning(lcFirebase).noquote() << "identity service: a deletion hook failed:" << e.what();
        }
    }
}

QCoro::Task<UserCredential> EmbeddedAuth::reauthenticateWithCredential(AuthCredential credential)
{
    const QString uid = requireUser().uid;
    auto verifying = verifyCredential(credential);
    const VerifiedIdToken verified = co_await verifying;
    ProviderProfile profile { credential.providerId, verified.subject, verified.email, verified.emailVerified,
        verified.name, verified.picture };
    const QDateTime now = now_();
    // reauthenticate refuses a provider account linked to another user; the user is then reread so
    // the last sign-in time is current.
    auto storing = onStore([uid, profile, now](AuthStore &store) -> std::optional<StoredUser> {
        if (!store.reauthenticate(uid, profile, now))
            return std::nullopt;
        return store.userByUid(uid);
    });
    const auto stored = co_await storing;
    if (!stored)
        throw FirebaseAuthException(QStringLiteral("user-mismatch"),
            QStringLiteral("The supplied credentials do not correspond to the "
                           "previously signed in user."));
    // The refreshed user is applied only when the same user is still signed in; the credential
    // reports the user as not new.
    if (current_ && current_->uid == uid)
        setCurrent(stored);
    co_return UserCredential { current_, AdditionalUserInfo { false, credential.providerId } };
}

} // namespace norvind::firebase
