// User records, provider links and refresh-token digests in PostgreSQL.
#include "user_store.h"

#include <docstore/storage_engine.h>
#include <firebase/jwt.h>

#include <QCryptographicHash>
#include <QJsonDocument>

#include <stdexcept>

namespace norvind::server {

using firebase::ProviderProfile;
using firebase::StoredProviderLink;
using firebase::StoredUser;

namespace {

QDateTime fromMs(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

QByteArray digestOf(const QString &token)
{
    return QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex();
}

const char *const kUserColumns = "SELECT uid, email, email_verified, display_name, photo_url, created_at, "
                                 "last_sign_in_at, custom_claims FROM server_users ";

} // namespace

std::optional<StoredUser> UserStore::userByUid(firebase::postgres::Connection &db, const QString &uid)
{
    const firebase::postgres::Result r
        = db.exec((QByteArray(kUserColumns) + "WHERE uid = $1").constData(), { uid });
    if (r.rows() == 0)
        return std::nullopt;
    StoredUser u;
    u.uid = r.text(0, 0);
    u.email = r.text(0, 1);
    u.emailVerified = r.boolean(0, 2);
    u.displayName = r.text(0, 3);
    u.photoUrl = r.text(0, 4);
    u.createdAt = fromMs(r.int64(0, 5));
    u.lastSignInAt = fromMs(r.int64(0, 6));
    u.customClaims = QJsonDocument::fromJson(r.bytes(0, 7)).object();
    const firebase::postgres::Result links
        = db.exec("SELECT provider_id, provider_uid, email, display_name, photo_url "
                  "FROM server_provider_links WHERE uid = $1 ORDER BY linked_at",
            { uid });
    for (int i = 0; i < links.rows(); ++i)
        u.providers.append(StoredProviderLink {
            links.text(i, 0), links.text(i, 1), links.text(i, 2), links.text(i, 3), links.text(i, 4) });
    return u;
}

QList<StoredUser> UserStore::usersByEmail(firebase::postgres::Connection &db, const QString &email)
{
    const firebase::postgres::Result r = db.exec(
        "SELECT uid FROM server_users WHERE lower(email) = lower($1) ORDER BY created_at", { email });
    QList<StoredUser> users;
    for (int i = 0; i < r.rows(); ++i)
        if (auto u = userByUid(db, r.text(i, 0)))
            users.append(*u);
    return users;
}

UserStore::SignInResult UserStore::signIn(
    firebase::postgres::Connection &db, const ProviderProfile &profile, const QDateTime &now)
{
    const qint64 ms = now.toMSecsSinceEpoch();
    // Two first sign-ins of one account at once: the link's key lets one make the user, the other
    // then finds it.
    for (int attempt = 0;; ++attempt) {
        try {
            const auto result = db.transaction([&]() -> std::pair<QString, bool> {
                const firebase::postgres::Result found
                    = db.exec("SELECT uid FROM server_provider_links "
                              "WHERE provider_id = $1 AND provider_uid = $2 FOR UPDATE",
                        { profile.providerId, profile.providerUid });
                if (found.rows() == 0) {
                    const QString uid = firebase::newUserId();
                    db.exec("INSERT INTO server_users(uid, email, email_verified, display_name, photo_url, "
                            "created_at, last_sign_in_at) VALUES($1, $2, $3, $4, $5, $6, $6)",
                        { uid, profile.email, profile.emailVerified, profile.displayName, profile.photoUrl,
                            ms });
                    db.exec("INSERT INTO server_provider_links(provider_id, provider_uid, uid, email, "
                            "display_name, photo_url, linked_at) VALUES($1, $2, $3, $4, $5, $6, $7)",
                        { profile.providerId, profile.providerUid, uid, profile.email, profile.displayName,
                            profile.photoUrl, ms });
                    return { uid, true };
                }
                const QString uid = found.text(0, 0);
                // The provider's current address and picture follow; a name the user chose is kept.
                db.exec("UPDATE server_users SET email = $2, email_verified = $3, photo_url = $4, "
                        "last_sign_in_at = $5 WHERE uid = $1",
                    { uid, profile.email, profile.emailVerified, profile.photoUrl, ms });
                db.exec("UPDATE server_provider_links SET email = $3, display_name = $4, photo_url = $5 "
                        "WHERE provider_id = $1 AND provider_uid = $2",
                    { profile.providerId, profile.providerUid, profile.email, profile.displayName,
                        profile.photoUrl });
                return { uid, false };
            });
            return { *userByUid(db, result.first), result.second };
        } catch (const firebase::RetryTransaction &) {
            if (attempt > 0)
                throw;
        }
    }
}

bool UserStore::reauthenticate(firebase::postgres::Connection &db, const QString &uid,
    const ProviderProfile &profile, const QDateTime &now)
{
    const firebase::postgres::Result r
        = db.exec("UPDATE server_users SET last_sign_in_at = $3 WHERE uid = $1 AND uid = "
                  "(SELECT uid FROM server_provider_links WHERE provider_id = $2 AND provider_uid = $4)",
            { uid, profile.providerId, now.toMSecsSinceEpoch(), profile.providerUid });
    return r.affected() == 1;
}

void UserStore::updateDisplayName(
    firebase::postgres::Connection &db, const QString &uid, const QString &displayName)
{
    db.exec("UPDATE server_users SET display_name = $2 WHERE uid = $1", { uid, displayName });
}

void UserStore::deleteUser(firebase::postgres::Connection &db, const QString &uid)
{
    // Links and refresh tokens go with the user (ON DELETE CASCADE).
    db.exec("DELETE FROM server_users WHERE uid = $1", { uid });
}

void UserStore::setCustomClaims(
    firebase::postgres::Connection &db, const QString &uid, const QJsonObject &claims)
{
    for (auto it = claims.begin(); it != claims.end(); ++it)
        if (firebase::AuthStore::isReservedClaim(it.key()))
            throw std::invalid_argument(
                QStringLiteral("\"%1\" is a reserved claim name").arg(it.key()).toStdString());
    const firebase::postgres::Result r = db.exec("UPDATE server_users SET custom_claims = $2 WHERE uid = $1",
        { uid, QString::fromUtf8(QJsonDocument(claims).toJson(QJsonDocument::Compact)) });
    if (r.affected() == 0)
        throw std::invalid_argument("no such user");
}

QString UserStore::issueRefreshToken(
    firebase::postgres::Connection &db, const QString &uid, const QDateTime &now)
{
    const QString token = firebase::jwt::randomToken();
    db.exec("INSERT INTO server_refresh_tokens(digest, uid, created_at) VALUES($1, $2, $3)",
        { QString::fromLatin1(digestOf(token)), uid, now.toMSecsSinceEpoch() });
    return token;
}

std::optional<QString> UserStore::refreshTokenOwner(firebase::postgres::Connection &db, const QString &token)
{
    const firebase::postgres::Result r = db.exec(
        "SELECT uid FROM server_refresh_tokens WHERE digest = $1", { QString::fromLatin1(digestOf(token)) });
    if (r.rows() == 0)
        return std::nullopt;
    return r.text(0, 0);
}

void UserStore::revokeRefreshToken(firebase::postgres::Connection &db, const QString &token)
{
    db.exec("DELETE FROM server_refresh_tokens WHERE digest = $1", { QString::fromLatin1(digestOf(token)) });
}

} // namespace norvind::server
