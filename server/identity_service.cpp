// Sign-in, tokens and user records of the server's identity service.
#include "identity_service.h"

#include "logging.h"
#include "user_store.h"

#include <firebase/embedded/auth_store.h>
#include <firebase/embedded/id_token_claims.h>
#include <firebase/firebase_exception.h>
#include <firebase/remote/wire_codec.h>

#include <QDebug>

namespace norvind::server {

using firebase::CallerIdentity;
using firebase::FirebaseException;
using firebase::StoredUser;

namespace {

[[noreturn]] void fail(const char *code, const QString &message)
{
    throw FirebaseException(QString::fromLatin1(code), message);
}

[[noreturn]] void unauthenticated()
{
    fail("unauthenticated", QStringLiteral("The request does not carry a valid ID token."));
}

QString textField(const QJsonObject &body, const char *key)
{
    const QJsonValue value = body.value(QLatin1String(key));
    if (!value.isString())
        fail("invalid-argument", QStringLiteral("\"%1\" must be a text").arg(QLatin1String(key)));
    return value.toString();
}

QDateTime now()
{
    return QDateTime::currentDateTimeUtc();
}

} // namespace

IdentityService::IdentityService(
    IdentityConfig config, firebase::postgres::Pool &database, const TokenSigner &signer)
    : config_(std::move(config))
    , database_(database)
    , signer_(signer)
    , google_(config_.google)
{ }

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
        || payload->value(QStringLiteral("iat")).toInteger() > seconds + 60)
        unauthenticated();
    CallerIdentity caller;
    caller.uid = payload->value(QStringLiteral("sub")).toString();
    caller.email = payload->value(QStringLiteral("email")).toString();
    caller.emailVerified = payload->value(QStringLiteral("email_verified")).toBool();
    caller.displayName = payload->value(QStringLiteral("name")).toString();
    caller.claims = payload->toVariantMap();
    return caller;
}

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

QJsonObject IdentityService::session(
    const StoredUser &stored, const QString &refreshToken, bool isNewUser) const
{
    const firebase::User user = firebase::userOf(stored);
    const QDateTime issued = now();
    const QVariantMap claims = firebase::idTokenClaims(user, stored.customClaims, config_.projectId, issued,
        issued.addSecs(config_.idTokenLifetime.count()));
    QJsonObject out { { QStringLiteral("idToken"),
                          QString::fromLatin1(signer_.sign(QJsonObject::fromVariantMap(claims))) },
        { QStringLiteral("expiresIn"), qint64(config_.idTokenLifetime.count()) },
        { QStringLiteral("isNewUser"), isNewUser },
        { QStringLiteral("user"), firebase::wire::encodeUser(user) } };
    if (!refreshToken.isEmpty())
        out.insert(QStringLiteral("refreshToken"), refreshToken);
    return out;
}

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
    using Result = std::pair<UserStore::SignInResult, QString>;
    auto storing = database_.run<Result>([profile, at](firebase::postgres::Connection &db) {
        UserStore::SignInResult result = UserStore::signIn(db, profile, at);
        const QString refresh = UserStore::issueRefreshToken(db, result.user.uid, at);
        return Result { result, refresh };
    });
    const Result stored = co_await storing;
    // The backend prepares the user's data (the user document at the first sign-in), as embedded.
    try {
        auto hooks = firebase::notifyUserSignedIn(callerOf(stored.first.user));
        co_await hooks;
    } catch (const std::exception &e) {
        qCWarning(lcServer).noquote() << "identity: a sign-in hook failed:" << e.what();
    }
    co_return session(stored.first.user, stored.second, stored.first.isNewUser);
}

QCoro::Task<QJsonObject> IdentityService::refresh(QJsonObject body)
{
    const QString token = textField(body, "refreshToken");
    auto reading = database_.run<std::optional<StoredUser>>(
        [token](firebase::postgres::Connection &db) -> std::optional<StoredUser> {
            const auto uid = UserStore::refreshTokenOwner(db, token);
            return uid ? UserStore::userByUid(db, *uid) : std::nullopt;
        });
    const std::optional<StoredUser> user = co_await reading;
    if (!user)
        fail("user-token-expired",
            QStringLiteral("The user's credential is no longer valid. The user must sign in again."));
    co_return session(*user, token, false);
}

QCoro::Task<QJsonObject> IdentityService::reauthenticate(CallerIdentity caller, QJsonObject body)
{
    auto verifying = verifyCredential(body);
    const firebase::ProviderProfile profile = co_await verifying;
    const QDateTime at = now();
    auto storing = database_.run<std::optional<StoredUser>>(
        [uid = caller.uid, profile, at](firebase::postgres::Connection &db) -> std::optional<StoredUser> {
            if (!UserStore::reauthenticate(db, uid, profile, at))
                return std::nullopt;
            return UserStore::userByUid(db, uid);
        });
    const std::optional<StoredUser> user = co_await storing;
    if (!user)
        fail("user-mismatch",
            QStringLiteral("The supplied credentials do not correspond to the previously signed in user."));
    co_return session(*user, QString(), false);
}

QCoro::Task<QJsonObject> IdentityService::updateProfile(CallerIdentity caller, QJsonObject body)
{
    const QString name = textField(body, "displayName");
    if (name.size() > 1024)
        fail("invalid-argument", QStringLiteral("The display name is too long."));
    auto storing = database_.run<std::optional<StoredUser>>(
        [uid = caller.uid, name](firebase::postgres::Connection &db) {
            UserStore::updateDisplayName(db, uid, name);
            return UserStore::userByUid(db, uid);
        });
    const std::optional<StoredUser> user = co_await storing;
    if (!user)
        fail("user-not-found", QStringLiteral("The user has been deleted."));
    co_return QJsonObject { { QStringLiteral("user"), firebase::wire::encodeUser(firebase::userOf(*user)) } };
}

QCoro::Task<QJsonObject> IdentityService::deleteUser(CallerIdentity caller)
{
    const QString uid = caller.uid;
    auto reading = database_.run<std::optional<StoredUser>>(
        [uid](firebase::postgres::Connection &db) { return UserStore::userByUid(db, uid); });
    const std::optional<StoredUser> user = co_await reading;
    if (!user)
        fail("user-not-found", QStringLiteral("The user has been deleted."));
    if (user->lastSignInAt.secsTo(now()) > config_.recentLoginWindow.count())
        fail("requires-recent-login",
            QStringLiteral("This operation is sensitive and requires recent authentication. Log in again "
                           "before retrying this request."));
    auto deleting = database_.run<bool>([uid](firebase::postgres::Connection &db) {
        UserStore::deleteUser(db, uid);
        return true;
    });
    co_await deleting;
    // The backend removes the user's documents and favourites (its user-deleted hook), for this
    // user only.
    try {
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
    auto revoking = database_.run<bool>([token](firebase::postgres::Connection &db) {
        UserStore::revokeRefreshToken(db, token);
        return true;
    });
    co_await revoking;
    co_return QJsonObject {};
}

} // namespace norvind::server
