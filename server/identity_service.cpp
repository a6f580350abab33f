// Sign-in, tokens and user records of the server's identity service.
#include "identity_service.h"

#include "logging.h"
#include "user_store.h"

#include <firebase/embedded/auth_store.h>
#include <firebase/embedded/id_token_claims.h>
#include <firebase/firebase_exception.h>
#include <firebase/remote/wire_codec.h>
#include <firebase/text_rules.h>

#include <QDebug>

namespace norvind::server {

using firebase::CallerIdentity;
using firebase::FirebaseException;
using firebase::StoredUser;

namespace {

// Turns the Latin-1 code into the FirebaseException's code; being noreturn, it can end a branch
// where a value would otherwise have to be returned.
[[noreturn]] void fail(const char *code, const QString &message)
{
    throw FirebaseException(QString::fromLatin1(code), message);
}

// The claim naming the sign-in (session) an ID token was issued to.
constexpr const char *kSessionClaim = "sid";

// Every failed check in verify gives this one code and message, so the answer never says which
// check refused the token.
[[noreturn]] void unauthenticated()
{
    fail("unauthenticated", QStringLiteral("The request does not carry a valid ID token."));
}

// A missing key yields an undefined value, which is not a string, so absence and a wrong type both
// fail with invalid-argument; an empty string passes and is left to the caller.
QString textField(const QJsonObject &body, const char *key)
{
    const QJsonValue value = body.value(QLatin1String(key));
    if (!value.isString())
        fail("invalid-argument", QStringLiteral("\"%1\" must be a text").arg(QLatin1String(key)));
    return value.toString();
}

// All times here are UTC and are compared as whole seconds since the epoch.
QDateTime now()
{
    return QDateTime::currentDateTimeUtc();
}

} // namespace

// google_ is built from config_.google after config_ has taken the moved config; this works only
// while config_ is declared before google_ in the class.
IdentityService::IdentityService(IdentityConfig config, docstore::postgres::Pool &database,
    const TokenSigner &signer, TokenRevocations &revocations)
    : config_(std::move(config))
    , database_(database)
    , signer_(signer)
    , revocations_(revocations)
    , google_(config_.google)
{ }

// The signer checks the signature and yields the payload; the claims are checked only after that.
// The exp and iat checks work on whole seconds: with now at 1000, exp 1000 is refused, and iat up
// to 1060 passes while 1061 is refused. The revocation check gets the subject, the session claim
// and iat, so it can refuse the tokens of one session or all tokens issued before a cut-off.
CallerIdentity IdentityService::verify(const QByteArray &idToken) const
{
    const auto payload = signer_.verify(idToken);
    if (!payload)
        unauthenticated();
    const qint64 seconds = now().toSecsSinceEpoch();
    if (payload->value(QStringLiteral("iss")).toString()
            != QStringLiteral("https://securetoken.google.com/") + config_.projectId
        || payload->value(QStringLiteral("aud")).toString() != config_.projectId
        || payload->value(QStringLiteral("sub")).toString().isEmpty()
        || payload->value(QStringLiteral("exp")).toInteger() <= seconds
        || payload->value(QStringLiteral("iat")).toInteger() > seconds + 60
        || revocations_.refuses(payload->value(QStringLiteral("sub")).toString(),
            payload->value(QLatin1String(kSessionClaim)).toString(),
            payload->value(QStringLiteral("iat")).toInteger()))
        unauthenticated();
    CallerIdentity caller;
    caller.uid = payload->value(QStringLiteral("sub")).toString();
    caller.email = payload->value(QStringLiteral("email")).toString();
    caller.emailVerified = payload->value(QStringLiteral("email_verified")).toBool();
    caller.displayName = payload->value(QStringLiteral("name")).toString();
    // claims keeps the whole payload, session claim included, which is how reauthenticate finds
    // the caller's session.
    caller.claims = payload->toVariantMap();
    return caller;
}

// Builds a caller from a stored record without any token: its claims are computed afresh, issued
// now for the configured lifetime, and carry no session claim. The sign-in and deletion hooks get
// this caller.
CallerIdentity IdentityService::callerOf(const StoredUser &stored) const
{
    const firebase::User user = firebase::userOf(stored);
    CallerIdentity caller;
    caller.uid = user.uid;
    caller.email = user.email;
    caller.emailVerified = user.emailVerified;
    caller.displayName = user.displayName;
    const QDateTime issued = now();
    caller.claims = firebase::idTokenClaims(user, stored.customClaims, config_.projectId, issued,
        issued.addSecs(config_.idTokenLifetime.count()));
    return caller;
}

QJsonObject IdentityService::session(const StoredUser &stored, const QString &sessionId, qint64 validAfter,
    const QString &refreshToken, bool isNewUser) const
{
    const firebase::User user = firebase::userOf(stored);
    // A token issued in the second its user's claims changed would be refused: it counts from the
    // next (a second ahead at most).
    const QDateTime issued = qMax(now(), QDateTime::fromSecsSinceEpoch(validAfter, Qt::UTC));
    QVariantMap claims = firebase::idTokenClaims(user, stored.customClaims, config_.projectId, issued,
        issued.addSecs(config_.idTokenLifetime.count()));
    // Added after the standard claims so that each issued token names its session for verify and
    // the revocations.
    claims.insert(QLatin1String(kSessionClaim), sessionId);
    // expiresIn is the full configured lifetime, even when issued was moved up to a second ahead.
    QJsonObject out { { QStringLiteral("idToken"),
                          QString::fromLatin1(signer_.sign(QJsonObject::fromVariantMap(claims))) },
        { QStringLiteral("expiresIn"), qint64(config_.idTokenLifetime.count()) },
        { QStringLiteral("isNewUser"), isNewUser },
        { QStringLiteral("user"), firebase::wire::encodeUser(user) } };
    // Refresh tokens are only sent when non-empty; reauthenticate passes an empty one and keeps
    // the client's.
    if (!refreshToken.isEmpty())
        out.insert(QStringLiteral("refreshToken"), refreshToken);
    return out;
}

// Only the Google provider is accepted, and an empty token is refused before any verification is
// tried. KeysUnavailable becomes "unavailable" and every other IdTokenError becomes
// "invalid-credential"; fail throws from inside the catch, so other exception types pass through
// unchanged.
QCoro::Task<firebase::ProviderProfile> IdentityService::verifyCredential(QJsonObject body)
{
    const QString providerId = textField(body, "providerId");
    const QString idToken = textField(body, "idToken");
    if (providerId != firebase::GoogleAuthProvider::providerId())
        fail("operation-not-allowed", QStringLiteral("Sign-in with %1 is not enabled.").arg(providerId));
    if (idToken.isEmpty())
        fail("invalid-credential", QStringLiteral("The credential holds no ID token."));
    firebase::VerifiedIdToken verified;
    try {
        auto verifying = google_.verify(idToken);
        verified = co_await verifying;
    } catch (const firebase::IdTokenError &e) {
        if (e.reason() == firebase::IdTokenError::Reason::KeysUnavailable)
            fail("unavailable", QStringLiteral("The sign-in provider's keys cannot be fetched."));
        fail("invalid-credential", QString::fromStdString(e.what()));
    }
    co_return firebase::ProviderProfile { providerId, verified.subject, verified.email,
        verified.emailVerified, verified.name, verified.picture };
}

QCoro::Task<QJsonObject> IdentityService::signIn(QJsonObject body)
{
    auto verifying = verifyCredential(body);
    const firebase::ProviderProfile profile = co_await verifying;
    const QDateTime at = now();
    struct Result {
        UserStore::SignInResult signIn;
        UserStore::Session session;
        qint64 validAfter = 0;
    };
    // The record, the new session and the validity cut-off are all read in one run; startSession
    // needs the uid that signIn returns. at is taken once so the record and the session share one
    // timestamp.
    auto storing = database_.run<Result>([profile, at](docstore::postgres::Connection &db) {
        Result result;
        result.signIn = UserStore::signIn(db, profile, at);
        result.session = UserStore::startSession(db, result.signIn.user.uid, at);
        result.validAfter = UserStore::tokensValidAfter(db, result.signIn.user.uid);
        return result;
    });
    const Result stored = co_await storing;
    // The backend prepares the user's data (the user document at the first sign-in), as embedded.
    try {
        // A failing hook is logged and the sign-in still succeeds.
        auto hooks = firebase::notifyUserSignedIn(callerOf(stored.signIn.user));
        co_await hooks;
    } catch (const std::exception &e) {
        qCWarning(lcServer).noquote() << "identity: a sign-in hook failed:" << e.what();
    }
    co_return session(stored.signIn.user, stored.session.sessionId, stored.validAfter,
        stored.session.refreshToken, stored.signIn.isNewUser);
}

QCoro::Task<QJsonObject> IdentityService::refresh(QJsonObject body)
{
    const QString token = textField(body, "refreshToken");
    struct Result {
        UserStore::Session session;
        StoredUser user;
        qint64 validAfter = 0;
    };
    // The clock is read when the lambda is created. No session for the token and a user that no
    // longer exists both give nullopt, and both are answered as "user-token-expired".
    auto reading = database_.run<std::optional<Result>>(
        [token, at = now(), grace = config_.refreshReuseGrace, idle = config_.refreshTokenIdle](
            docstore::postgres::Connection &db) -> std::optional<Result> {
            const auto session = UserStore::refresh(db, token, at, grace, idle);
            const auto user = session ? UserStore::userByUid(db, session->uid) : std::nullopt;
            if (!user)
                return std::nullopt;
            return Result { *session, *user, UserStore::tokensValidAfter(db, user->uid) };
        });
    const std::optional<Result> refreshed = co_await reading;
    if (!refreshed)
        fail("user-token-expired",
            QStringLiteral("The user's credential is no longer valid. The user must sign in again."));
    // A refresh never reports a new user; the session's refresh token is the one the store
    // returned, which the client must keep.
    co_return session(refreshed->user, refreshed->session.sessionId, refreshed->validAfter,
        refreshed->session.refreshToken, false);
}

// The new ID token keeps the session of the presented token, whose session claim verify placed in
// caller.claims. No refresh token is returned. A refused re-authentication and a vanished user are
// both reported as "user-mismatch".
QCoro::Task<QJsonObject> IdentityService::reauthenticate(CallerIdentity caller, QJsonObject body)
{
    auto verifying = verifyCredential(body);
    const firebase::ProviderProfile profile = co_await verifying;
    const QDateTime at = now();
    using Result = std::pair<StoredUser, qint64>;
    auto storing = database_.run<std::optional<Result>>(
        [uid = caller.uid, profile, at](docstore::postgres::Connection &db) -> std::optional<Result> {
            if (!UserStore::reauthenticate(db, uid, profile, at))
                return std::nullopt;
            const auto user = UserStore::userByUid(db, uid);
            if (!user)
                return std::nullopt;
            return Result { *user, UserStore::tokensValidAfter(db, uid) };
        });
    const std::optional<Result> user = co_await storing;
    if (!user)
        fail("user-mismatch",
            QStringLiteral("The supplied credentials do not correspond to the previously signed in user."));
    co_return session(user->first, caller.claims.value(QLatin1String(kSessionClaim)).toString(), user->second,
        QString(), false);
}

QCoro::Task<QJsonObject> IdentityService::updateProfile(CallerIdentity caller, QJsonObject body)
{
    const QString name = textField(body, "displayName");
    // The name is checked before any database work; the problem text becomes the error message.
    if (const QString problem = firebase::displayNameProblem(name); !problem.isEmpty())
        fail("invalid-argument", problem);
    auto storing = database_.run<std::optional<StoredUser>>(
        [uid = caller.uid, name](docstore::postgres::Connection &db) {
            UserStore::updateDisplayName(db, uid, name);
            return UserStore::userByUid(db, uid);
        });
    const std::optional<StoredUser> user = co_await storing;
    // The update and the read run together; a missing user afterwards means the uid no longer has
    // a record.
    if (!user)
        fail("user-not-found", QStringLiteral("The user has been deleted."));
    co_return QJsonObject { { QStringLiteral("user"), firebase::wire::encodeUser(firebase::userOf(*user)) } };
}

QCoro::Task<QJsonObject> IdentityService::deleteUser(CallerIdentity caller)
{
    const QString uid = caller.uid;
    auto reading = database_.run<std::optional<StoredUser>>(
        [uid](docstore::postgres::Connection &db) { return UserStore::userByUid(db, uid); });
    const std::optional<StoredUser> user = co_await reading;
    if (!user)
        fail("user-not-found", QStringLiteral("The user has been deleted."));
    // With the default window of 300 s, a sign-in at 10:00:00 allows deletion until 10:05:00 (300
    // is not greater than 300), and at 10:05:01 the request is refused. The record is read in one
    // run and deleted in another.
    if (user->lastSignInAt.secsTo(now()) > config_.recentLoginWindow.count())
        fail("requires-recent-login",
            QStringLiteral("This operation is sensitive and requires recent authentication. Log in again "
                           "before retrying this request."));
    auto deleting = database_.run<UserStore::Revocation>(
        [uid, at = now()](docstore::postgres::Connection &db) { return UserStore::deleteUser(db, uid, at); });
    const UserStore::Revocation revoked = co_await deleting;
    // Refused here at once; the other instances hear of it through the database.
    revocations_.note(revoked.subject, revoked.validAfter);
    // The backend removes the user's documents and favourites (its user-deleted hook), for this
    // user only.
    try {
        // The hook gets a caller built from the record read before the deletion. Its failure is
        // logged and the deletion stays done.
        auto hooks = firebase::notifyUserDeleted(callerOf(*user));
        co_await hooks;
    } catch (const std::exception &e) {
        qCWarning(lcServer).noquote() << "identity: a deletion hook failed:" << e.what();
    }
    co_return QJsonObject {};
}

QCoro::Task<QJsonObject> IdentityService::signOut(QJsonObject body)
{
    const QString token = textField(body, "refreshToken");
    auto revoking = database_.run<std::optional<UserStore::Revocation>>(
        [token, at = now()](
            docstore::postgres::Connection &db) { return UserStore::endSession(db, token, at); });
    const std::optional<UserStore::Revocation> revoked = co_await revoking;
    // When endSession finds no session for the token, nothing is noted. The answer is the same
    // empty object either way, so signing out with an unknown token also succeeds.
    if (revoked)
        revocations_.note(revoked->subject, revoked->validAfter);
    co_return QJsonObject {};
}

} // namespace norvind::server
