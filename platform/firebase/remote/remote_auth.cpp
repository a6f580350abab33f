// The remote identity service: the server's token endpoints, the session file, and the renewal of
// the ID token ahead of its expiry.
#include "firebase/remote/remote_auth.h"

#include "firebase/jwt.h"
#include "firebase/logging.h"
#include "firebase/remote/wire_codec.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QJsonDocument>
#include <QPromise>
#include <QSaveFile>
#include <qcoro/qcorofuture.h>

namespace norvind::firebase {

namespace {

// How long before the ID token's expiry the renewal timer fires; scheduleRefresh lowers it for
// short lifetimes.
constexpr qint64 kRenewAheadSeconds = 300;

// The claims of the server's ID token, read for display and rights in the program (the server
// checks the signature of every token it receives).
QVariantMap claimsOf(const QString &idToken)
{
    // A token that does not parse gives empty claims rather than an error, so display and rights
    // then see no claims at all.
    const std::optional<jwt::Token> token = jwt::parse(idToken.toUtf8());
    return token ? token->payload.toVariantMap() : QVariantMap();
}

// The identity service's own codes for a failed server request.
FirebaseAuthException authError(const FirebaseException &error, const QString &unauthenticatedCode)
{
    // Network failures become "network-request-failed", "unauthenticated" becomes the code the
    // caller names (it differs between sign-in and session calls), and any other code passes
    // through unchanged.
    const QString &code = error.code();
    if (code == QLatin1String("unavailable") || code == QLatin1String("deadline-exceeded"))
        return FirebaseAuthException(QStringLiteral("network-request-failed"), error.message());
    if (code == QLatin1String("unauthenticated"))
        return FirebaseAuthException(unauthenticatedCode, error.message());
    return FirebaseAuthException(code, error.message());
}

FirebaseAuthException noCurrentUser()
{
    return FirebaseAuthException(QStringLiteral("no-current-user"), QStringLiteral("No user is signed in."));
}

// The space-joined address list identifies the server in the session file; restore ignores a
// session saved under a different string, so reordering the addresses also drops it.
QString addressesOf(const RemoteConnection &connection)
{
    QStringList out;
    for (const QUrl &address : connection.addresses())
        out.append(address.toString());
    return out.join(QLatin1Char(' '));
}

} // namespace

// The timer is set up before restore, which may start it through scheduleRefresh. The token source
// is installed after restore, so the connection's first token request already sees a restored
// session. Connections use the member timer as context, so they end with this object. A timeout
// launches a detached renewal whose failure is only logged; the session then expires unless
// another path renews it.
RemoteAuth::RemoteAuth(std::shared_ptr<RemoteConnection> connection, QString dataFolder)
    : connection_(std::move(connection))
    , file_(QDir(dataFolder).absoluteFilePath(QString::fromLatin1(kSessionFile)))
    , server_(addressesOf(*connection_))
{
    refreshTimer_.setSingleShot(true);
    QObject::connect(&refreshTimer_, &QTimer::timeout, &refreshTimer_, [this] {
        [](RemoteAuth *self) -> QCoro::Task<> {
            try {
                QCoro::Task<> renewing = self->refresh();
                co_await renewing;
            } catch (const std::exception &e) {
                qCInfo(lcFirebase).noquote() << "identity service: the ID token was not renewed:" << e.what();
            }
        }(this);
    });
    restore();
    connection_->setTokenSource([this]() { return idToken(); });
    QObject::connect(
        connection_.get(), &RemoteConnection::tokenRefused, &refreshTimer_, [this] { onTokenRefused(); });
}

// Skipped while a renewal is under way or within 10 seconds of the last one, so a server that
// keeps refusing fresh tokens does not cause endless renewals: a refusal 5 seconds after a renewal
// is ignored.
QCoro::Task<> RemoteAuth::onTokenRefused()
{
    if (!session_ || refreshing_
        || (lastRenewal_.isValid() && lastRenewal_.secsTo(QDateTime::currentDateTimeUtc()) < 10))
        co_return;
    try {
        QCoro::Task<> renewing = refresh();
        co_await renewing;
    } catch (const std::exception &e) {
        qCInfo(lcFirebase).noquote() << "identity service: a refused ID token was not renewed:" << e.what();
    }
}

// The connection must stop asking this object for tokens before it is destroyed; the identity
// provider is reset only if it is still this object.
RemoteAuth::~RemoteAuth()
{
    connection_->setTokenSource({});
    if (identityProvider() == this)
        setIdentityProvider(nullptr);
}

// Ownership passes to FirebaseAuth; the returned pointer stays valid only as long as that instance
// keeps the object.
RemoteAuth *RemoteAuth::install(std::shared_ptr<RemoteConnection> connection, QString dataFolder)
{
    auto auth = std::make_unique<RemoteAuth>(std::move(connection), std::move(dataFolder));
    RemoteAuth *raw = auth.get();
    setIdentityProvider(raw);
    FirebaseAuth::setInstance(std::move(auth));
    return raw;
}

std::optional<User> RemoteAuth::currentUser() const
{
    if (!session_)
        return std::nullopt;
    return session_->user;
}

std::optional<CallerIdentity> RemoteAuth::currentCaller() const
{
    if (!session_)
        return std::nullopt;
    const User &user = session_->user;
    return CallerIdentity { user.uid, user.email, user.emailVerified, user.displayName, session_->claims };
}

const RemoteAuth::Session &RemoteAuth::requireSession() const
{
    if (!session_)
        throw noCurrentUser();
    return *session_;
}

// The answer is checked before session_ is replaced, so a malformed answer throws "internal-error"
// and leaves the old session in place. A missing refresh token keeps the previous one, and a
// missing "expiresIn" counts as 3600 seconds.
void RemoteAuth::adopt(const QJsonObject &answer)
{
    Session session;
    session.idToken = answer.value(QStringLiteral("idToken")).toString();
    session.refreshToken = answer.value(QStringLiteral("refreshToken")).toString();
    if (session.refreshToken.isEmpty() && session_)
        session.refreshToken = session_->refreshToken;
    const qint64 lifetime = answer.value(QStringLiteral("expiresIn")).toInteger(3600);
    session.expiresAt = QDateTime::currentDateTimeUtc().addSecs(lifetime);
    session.user = wire::decodeUser(answer.value(QStringLiteral("user")).toObject());
    session.claims = claimsOf(session.idToken);
    if (session.idToken.isEmpty() || session.user.uid.isEmpty())
        throw FirebaseAuthException(QStringLiteral("internal-error"),
            QStringLiteral("The server's answer holds no ID token or user."));
    session_ = std::move(session);
    save();
    scheduleRefresh();
}

// With session_ empty, save removes the session file.
void RemoteAuth::clear()
{
    session_.reset();
    refreshTimer_.stop();
    save();
}

// With 3600 seconds left the margin is min(300, 720) = 300 and the timer fires after 3300 s; with
// 600 left it is 120, firing after 480 s; an expired token gives a 1 s delay, and no delay exceeds
// one day, which keeps the milliseconds within an int.
void RemoteAuth::scheduleRefresh()
{
    if (!session_)
        return;
    const qint64 left = QDateTime::currentDateTimeUtc().secsTo(session_->expiresAt);
    // Renewed five minutes ahead, or at four fifths of a shorter lifetime.
    const qint64 ahead = std::min<qint64>(kRenewAheadSeconds, std::max<qint64>(left / 5, 1));
    refreshTimer_.start(int(std::clamp<qint64>(left - ahead, 1, qint64(24) * 3600) * 1000));
}

// Without a session the file is deleted. Otherwise an owner-only file is created first, then
// QSaveFile writes the new content and replaces it; permissions are set again afterwards. Write
// failures are logged, not thrown.
void RemoteAuth::save() const
{
    if (!session_) {
        QFile::remove(file_);
        return;
    }
    QDir().mkpath(QFileInfo(file_).absolutePath());
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    // Made owner-only before anything is written; the saved copy takes the file's permissions.
    if (!QFile::exists(file_)) {
        QFile create(file_);
        if (!create.open(QIODevice::WriteOnly, ownerOnly))
            qCWarning(lcFirebase).noquote() << "identity service: cannot create" << file_;
    }
    QFile::setPermissions(file_, ownerOnly);
    const QJsonObject json { { QStringLiteral("server"), server_ },
        { QStringLiteral("idToken"), session_->idToken },
        { QStringLiteral("refreshToken"), session_->refreshToken },
        { QStringLiteral("expiresAt"), wire::encodeTime(session_->expiresAt) },
        { QStringLiteral("user"), wire::encodeUser(session_->user) } };
    QSaveFile out(file_);
    if (!out.open(QIODevice::WriteOnly) || out.write(QJsonDocument(json).toJson(QJsonDocument::Compact)) < 0
        || !out.commit())
        qCWarning(lcFirebase).noquote() << "identity service: the signed-in user was not saved to" << file_;
    QFile::setPermissions(file_, ownerOnly);
}

// Any unreadable file, other server, missing refresh token or missing uid leaves the user signed
// out without an error. An expired ID token is kept: scheduleRefresh then renews it after one
// second.
void RemoteAuth::restore()
{
    QFile in(file_);
    if (!in.open(QIODevice::ReadOnly))
        return;
    const QJsonObject json = QJsonDocument::fromJson(in.readAll()).object();
    // A session of another server is not this server's user.
    if (json.value(QStringLiteral("server")).toString() != server_)
        return;
    Session session;
    session.idToken = json.value(QStringLiteral("idToken")).toString();
    session.refreshToken = json.value(QStringLiteral("refreshToken")).toString();
    session.expiresAt = wire::decodeTime(json.value(QStringLiteral("expiresAt")));
    session.user = wire::decodeUser(json.value(QStringLiteral("user")).toObject());
    session.claims = claimsOf(session.idToken);
    if (session.refreshToken.isEmpty() || session.user.uid.isEmpty())
        return;
    session_ = std::move(session);
    scheduleRefresh();
}

// Concurrent callers share one renewal through refreshing_, which is set before the first await.
// The uid is captured so that a sign-out or a user switch during the request ends with
// "no-current-user" instead of adopting the answer. done() runs on every path before rethrowing;
// otherwise waiters on the future would never resume.
QCoro::Task<> RemoteAuth::refresh()
{
    if (refreshing_) {
        // Another renewal is under way: its result serves this caller too.
        QFuture<void> pending = *refreshing_;
        co_await pending;
        if (!session_)
            throw noCurrentUser();
        co_return;
    }
    const QString uid = requireSession().user.uid;
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    refreshing_ = promise->future();
    const auto done = [this, promise] {
        refreshing_.reset();
        promise->finish();
    };
    try {
        QCoro::Task<QJsonObject> asking = connection_->post(QStringLiteral("/v1/auth/refresh"),
            QJsonObject { { QStringLiteral("refreshToken"), session_->refreshToken } }, std::nullopt, false);
        const QJsonObject answer = co_await asking;
        if (!session_ || session_->user.uid != uid)
            throw noCurrentUser();
        adopt(answer);
    } catch (const FirebaseException &error) {
        // Codes that mean the refresh token is no longer accepted clear the stored session, notify
        // listeners and the session-ended callback, and always surface as "user-token-expired";
        // other failures, such as network errors, leave the session for a later attempt.
        done();
        // A refused refresh token (revoked, or the user deleted elsewhere) ends the session here.
        if (error.code() == QLatin1String("user-token-expired")
            || error.code() == QLatin1String("unauthenticated")
            || error.code() == QLatin1String("not-found")) {
            clear();
            Q_EMIT connection_->identityChanged();
            if (sessionEnded_)
                sessionEnded_();
            throw FirebaseAuthException(QStringLiteral("user-token-expired"),
                QStringLiteral("The user's credential is no longer valid. The user must sign in again."));
        }
        throw authError(error, QStringLiteral("user-token-expired"));
    } catch (...) {
        done();
        throw;
    }
    done();
    // The time stamped here lets onTokenRefused ignore refusals that arrive right after this
    // renewal.
    lastRenewal_ = QDateTime::currentDateTimeUtc();
    Q_EMIT connection_->tokenRenewed();
}

// Returns an empty string when nobody is signed in; with under 60 seconds left it renews first,
// and a failed renewal is thrown to the caller.
QCoro::Task<QString> RemoteAuth::idToken()
{
    // A renewal under way replaces a token the server refused or is about to refuse: what is asked
    // meanwhile waits for it rather than carry that token again.
    if (refreshing_) {
        QFuture<void> pending = *refreshing_;
        co_await pending;
    }
    if (!session_)
        co_return QString();
    if (QDateTime::currentDateTimeUtc().secsTo(session_->expiresAt) < 60) {
        QCoro::Task<> renewing = refresh();
        co_await renewing;
    }
    co_return session_ ? session_->idToken : QString();
}

// Requires a session: session_ is dereferenced unchecked. "auth_time" and "iat" are read as
// seconds since the epoch, an absent claim giving an invalid time. The expiration comes from the
// local session, and the provider falls back to the user's first provider entry.
IdTokenResult RemoteAuth::result() const
{
    const Session &session = *session_;
    IdTokenResult out;
    out.token = session.idToken;
    out.claims = session.claims;
    const auto secs = [&](const char *key) {
        const QVariant value = session.claims.value(QString::fromLatin1(key));
        return value.isValid() ? QDateTime::fromSecsSinceEpoch(value.toLongLong(), Qt::UTC) : QDateTime();
    };
    out.authTime = secs("auth_time");
    out.issuedAtTime = secs("iat");
    out.expirationTime = session.expiresAt;
    out.signInProvider = session.claims.value(QStringLiteral("firebase"))
                             .toMap()
                             .value(QStringLiteral("sign_in_provider"))
                             .toString();
    if (out.signInProvider.isEmpty() && !session.user.providerData.isEmpty())
        out.signInProvider = session.user.providerData.first().providerId;
    return out;
}

// requireSession throws "no-current-user" first; forceRefresh renews even a token with hours left.
QCoro::Task<IdTokenResult> RemoteAuth::getIdTokenResult(bool forceRefresh)
{
    requireSession();
    if (forceRefresh || QDateTime::currentDateTimeUtc().secsTo(session_->expiresAt) < 60) {
        QCoro::Task<> renewing = refresh();
        co_await renewing;
    }
    co_return result();
}

// An empty ID token is rejected before any request; a server refusal maps to "invalid-credential",
// and adopt may still throw "internal-error" for an incomplete answer.
QCoro::Task<UserCredential> RemoteAuth::signInWithCredential(AuthCredential credential)
{
    if (credential.idToken.isEmpty())
        throw FirebaseAuthException(
            QStringLiteral("invalid-credential"), QStringLiteral("The credential holds no ID token."));
    QJsonObject answer;
    try {
        QCoro::Task<QJsonObject> asking = connection_->post(QStringLiteral("/v1/auth/signIn"),
            QJsonObject { { QStringLiteral("providerId"), credential.providerId },
                { QStringLiteral("idToken"), credential.idToken } },
            std::nullopt, false);
        answer = co_await asking;
    } catch (const FirebaseException &error) {
        throw authError(error, QStringLiteral("invalid-credential"));
    }
    adopt(answer);
    Q_EMIT connection_->identityChanged();
    co_return UserCredential { session_->user,
        AdditionalUserInfo { answer.value(QStringLiteral("isNewUser")).toBool(), credential.providerId } };
}

// The local session ends before the request, so an unreachable server still leaves the device
// signed out; the refresh token is copied first because clear discards it.
QCoro::Task<> RemoteAuth::signOut()
{
    if (!session_)
        co_return;
    const QString refreshToken = session_->refreshToken;
    clear();
    Q_EMIT connection_->identityChanged();
    // The server forgets the refresh token; signed out here whatever it answers.
    try {
        QCoro::Task<QJsonObject> asking = connection_->post(QStringLiteral("/v1/auth/signOut"),
            QJsonObject { { QStringLiteral("refreshToken"), refreshToken } }, std::nullopt, false);
        co_await asking;
    } catch (const FirebaseException &error) {
        qCInfo(lcFirebase).noquote() << "identity service: the server did not take the sign-out:"
                                     << error.code();
    }
}

// The answer applies only if the same user is still signed in; the server's user object is
// preferred, otherwise just the name is set locally, and the change is saved without an
// identity-changed signal.
QCoro::Task<> RemoteAuth::updateDisplayName(QString displayName)
{
    const QString uid = requireSession().user.uid;
    QJsonObject answer;
    try {
        QCoro::Task<QJsonObject> asking = connection_->post(QStringLiteral("/v1/auth/updateProfile"),
            QJsonObject { { QStringLiteral("displayName"), displayName } });
        answer = co_await asking;
    } catch (const FirebaseException &error) {
        throw authError(error, QStringLiteral("user-token-expired"));
    }
    if (session_ && session_->user.uid == uid) {
        const QJsonObject user = answer.value(QStringLiteral("user")).toObject();
        if (!user.isEmpty())
            session_->user = wire::decodeUser(user);
        else
            session_->user.displayName = displayName;
        save();
    }
}

// The local session is cleared only if the deleted user is still the one signed in.
QCoro::Task<> RemoteAuth::deleteUser()
{
    const QString uid = requireSession().user.uid;
    try {
        QCoro::Task<QJsonObject> asking = connection_->post(QStringLiteral("/v1/auth/delete"), QJsonObject());
        co_await asking;
    } catch (const FirebaseException &error) {
        throw authError(error, QStringLiteral("user-token-expired"));
    }
    if (session_ && session_->user.uid == uid) {
        clear();
        Q_EMIT connection_->identityChanged();
    }
}

// The new tokens replace the session and tokenRenewed is emitted rather than identityChanged;
// isNewUser is always false here.
QCoro::Task<UserCredential> RemoteAuth::reauthenticateWithCredential(AuthCredential credential)
{
    const QString uid = requireSession().user.uid;
    QJsonObject answer;
    try {
        QCoro::Task<QJsonObject> asking = connection_->post(QStringLiteral("/v1/auth/reauthenticate"),
            QJsonObject { { QStringLiteral("providerId"), credential.providerId },
                { QStringLiteral("idToken"), credential.idToken } });
        answer = co_await asking;
    } catch (const FirebaseException &error) {
        throw authError(error, QStringLiteral("invalid-credential"));
    }
    if (!session_ || session_->user.uid != uid)
        throw noCurrentUser();
    adopt(answer);
    Q_EMIT connection_->tokenRenewed();
    co_return UserCredential { session_->user, AdditionalUserInfo { false, credential.providerId } };
}

} // namespace norvind::firebase
