// User records, provider links and refresh-token digests in PostgreSQL.
#include "user_store.h"

#include "token_revocations.h"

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
    // Stored times are milliseconds since the epoch, read back as UTC.
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

QByteArray digestOf(const QString &token)
{
    // Only this hex digest of a refresh token is written or looked up, so the token itself is not
    // in the table.
    return QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex();
}

const char *const kUserColumns = "SELECT uid, email, email_verified, display_name, photo_url, created_at, "
                                 "last_sign_in_at, custom_claims FROM server_users ";

} // namespace

std::optional<StoredUser> UserStore::userByUid(docstore::postgres::Connection &db, const QString &uid)
{
    const docstore::postgres::Result r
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
    // A column that does not parse as a JSON object, such as an empty one, gives empty claims.
    u.customClaims = QJsonDocument::fromJson(r.bytes(0, 7)).object();
    // The links come from a second query, oldest link first.
    const docstore::postgres::Result links
        = db.exec("SELECT provider_id, provider_uid, email, display_name, photo_url "
                  "FROM server_provider_links WHERE uid = $1 ORDER BY linked_at",
            { uid });
    for (int i = 0; i < links.rows(); ++i)
        u.providers.append(StoredProviderLink {
            links.text(i, 0), links.text(i, 1), links.text(i, 2), links.text(i, 3), links.text(i, 4) });
    return u;
}

QList<StoredUser> UserStore::usersByEmail(docstore::postgres::Connection &db, const QString &email)
{
    // Matched without regard to case, oldest user first; a uid whose user is gone by the time
    // userByUid reads it is left out.
    const docstore::postgres::Result r = db.exec(
        "SELECT uid FROM server_users WHERE lower(email) = lower($1) ORDER BY created_at", { email });
    QList<StoredUser> users;
    for (int i = 0; i < r.rows(); ++i)
        if (auto u = userByUid(db, r.text(i, 0)))
            users.append(*u);
    return users;
}

UserStore::SignInResult UserStore::signIn(
    docstore::postgres::Connection &db, const ProviderProfile &profile, const QDateTime &now)
{
    const qint64 ms = now.toMSecsSinceEpoch();
    // Two first sign-ins of one account at once: the link's key lets one make the user, the other
    // then finds it.
    for (int attempt = 0;; ++attempt) {
        // At most two attempts: a RetryTransaction on the first runs the transaction again, where
        // the side that lost finds the winner's link; a second one goes to the caller.
        try {
            const auto result = db.transaction([&]() -> std::pair<QString, bool> {
                // FOR UPDATE holds the link row until commit, so two sign-ins of one linked
                // account update the user one after the other.
                const docstore::postgres::Result found
                    = db.exec("SELECT uid FROM server_provider_links "
                              "WHERE provider_id = $1 AND provider_uid = $2 FOR UPDATE",
                        { profile.providerId, profile.providerUid });
                if (found.rows() == 0) {
                    // New user: created and last signed in at the same moment ($6 twice); the user
                    // row goes in before the link that refers to it.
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
                // Unlike the user row, the link takes the provider's current name.
                db.exec("UPDATE server_provider_links SET email = $3, display_name = $4, photo_url = $5 "
                        "WHERE provider_id = $1 AND provider_uid = $2",
                    { profile.providerId, profile.providerUid, profile.email, profile.displayName,
                        profile.photoUrl });
                return { uid, false };
            });
            // The record is read after the commit; isNewUser is true only for the attempt that
            // inserted.
            return { *userByUid(db, result.first), result.second };
        } catch (const docstore::RetryTransaction &) {
            if (attempt > 0)
                throw;
        }
    }
}

bool UserStore::reauthenticate(docstore::postgres::Connection &db, const QString &uid,
    const ProviderProfile &profile, const QDateTime &now)
{
    // The subquery gives the uid linked to the provider account, or NULL when there is none, and
    // the update matches only when that is this uid; an account linked to another user changes
    // nothing, so affected() is 0.
    const docstore::postgres::Result r
        = db.exec("UPDATE server_users SET last_sign_in_at = $3 WHERE uid = $1 AND uid = "
                  "(SELECT uid FROM server_provider_links WHERE provider_id = $2 AND provider_uid = $4)",
            { uid, profile.providerId, now.toMSecsSinceEpoch(), profile.providerUid });
    return r.affected() == 1;
}

void UserStore::updateDisplayName(
    docstore::postgres::Connection &db, const QString &uid, const QString &displayName)
{
    // An unknown uid changes nothing and reports nothing.
    db.exec("UPDATE server_users SET display_name = $2 WHERE uid = $1", { uid, displayName });
}

namespace {

// beyondEarlier: the tokens issued from an earlier revocation's second on are revoked too. Claims
// changed twice within a second: the tokens issued after the first change count from the second
// after it and carry the claims it set, so the second change must revoke them as well.
UserStore::Revocation revoke(docstore::postgres::Connection &db, const QString &subject, qint64 validAfter,
    const QDateTime &now, bool beyondEarlier = false)
{
    // One row per subject. On conflict the later time wins, after the stored one is moved a second
    // on when beyondEarlier, and the later expiry is kept. E.g. stored 1001, new 1001: plain gives
    // 1001, beyondEarlier 1002.
    const docstore::postgres::Result r
        = db.exec("INSERT INTO server_token_revocations(subject, valid_after, expires_at) VALUES($1, $2, $3) "
                  "ON CONFLICT(subject) DO UPDATE SET "
                  "valid_after = GREATEST(server_token_revocations.valid_after + $4, EXCLUDED.valid_after), "
                  "expires_at = GREATEST(server_token_revocations.expires_at, EXCLUDED.expires_at) "
                  "RETURNING valid_after",
            { subject, validAfter, now.toMSecsSinceEpoch() + TokenRevocations::kKeptMs,
                qint64(beyondEarlier ? 1 : 0) });
    // The stored value, not the one asked for, is announced and returned, since an earlier
    // revocation may reach further.
    const qint64 stored = r.int64(0, 0);
    // Sent at the commit: no instance hears of a revocation that did not happen.
    db.exec(
        "SELECT pg_notify('norvind_identity', $1)", { subject + QLatin1Char(' ') + QString::number(stored) });
    return { subject, stored };
}

void insertRefreshToken(docstore::postgres::Connection &db, const QString &token, const QString &uid,
    const QString &sessionId, qint64 ms)
{
    db.exec("INSERT INTO server_refresh_tokens(digest, uid, created_at, session_id, last_used_at) "
            "VALUES($1, $2, $3, $4, $3)",
        { QString::fromLatin1(digestOf(token)), uid, ms, sessionId });
}

} // namespace

UserStore::Revocation UserStore::deleteUser(
    docstore::postgres::Connection &db, const QString &uid, const QDateTime &now)
{
    return db.transaction([&] {
        // Links and refresh tokens go with the user (ON DELETE CASCADE).
        db.exec("DELETE FROM server_users WHERE uid = $1", { uid });
        // kNever refuses every token of the user, whenever issued; the notification goes out with
        // the deletion's commit.
        return revoke(db, TokenRevocations::userSubject(uid), TokenRevocations::kNever, now);
    });
}

void UserStore::setCustomClaims(
    docstore::postgres::Connection &db, const QString &uid, const QJsonObject &claims)
{
    // Every key is checked before the database is touched, so a reserved name changes nothing.
    for (auto it = claims.begin(); it != claims.end(); ++it)
        if (firebase::AuthStore::isReservedClaim(it.key()))
            throw std::invalid_argument(
                QStringLiteral("\"%1\" is a reserved claim name").arg(it.key()).toStdString());
    // Read once, outside the transaction, for both valid_after and expiry.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    db.transaction([&] {
        // Stored as compact JSON text. With now at 1000.4 s, valid_after becomes 1001: a token
        // stamped 1000 may hold the old claims and is refused.
        const docstore::postgres::Result r
            = db.exec("UPDATE server_users SET custom_claims = $2 WHERE uid = $1",
                { uid, QString::fromUtf8(QJsonDocument(claims).toJson(QJsonDocument::Compact)) });
        // An unknown uid throws before any revocation is written.
        if (r.affected() == 0)
            throw std::invalid_argument("no such user");
        // Tokens of this second may carry the old claims: the new ones are issued from the next.
        revoke(db, TokenRevocations::userSubject(uid), now.toSecsSinceEpoch() + 1, now, true);
        return true;
    });
}

qint64 UserStore::tokensValidAfter(docstore::postgres::Connection &db, const QString &uid)
{
    const docstore::postgres::Result r
        = db.exec("SELECT valid_after FROM server_token_revocations WHERE subject = $1",
            { TokenRevocations::userSubject(uid) });
    // No row means no revocation still kept, and 0 refuses nothing; sweep removes rows once
    // expired.
    return r.rows() == 0 ? 0 : r.int64(0, 0);
}

UserStore::Session UserStore::startSession(
    docstore::postgres::Connection &db, const QString &uid, const QDateTime &now)
{
    // Session id and first refresh token are two separate random tokens; the caller gets the
    // token, the table only its digest.
    Session session { uid, firebase::jwt::randomToken(), firebase::jwt::randomToken() };
    insertRefreshToken(db, session.refreshToken, uid, session.sessionId, now.toMSecsSinceEpoch());
    return session;
}

std::optional<UserStore::Session> UserStore::refresh(docstore::postgres::Connection &db, const QString &token,
    const QDateTime &now, std::chrono::seconds grace, std::chrono::seconds idle)
{
    const qint64 ms = now.toMSecsSinceEpoch();
    const QString digest = QString::fromLatin1(digestOf(token));
    return db.transaction([&]() -> std::optional<Session> {
        // Locked: of two refreshes with one token, the second sees the first's replacement.
        const docstore::postgres::Result r
            = db.exec("SELECT uid, session_id, last_used_at, replaced_at FROM server_refresh_tokens "
                      "WHERE digest = $1 FOR UPDATE",
                { digest });
        if (r.rows() == 0)
            return std::nullopt;
        // Stale in two ways, in ms: unused for longer than idle, or replaced longer than grace
        // ago. E.g. grace 30 s, replaced at t: a retry at t+10 s succeeds, one at t+40 s deletes
        // the row and gets none.
        if (ms - r.int64(0, 2) > qint64(idle.count()) * 1000
            || (!r.isNull(0, 3) && ms - r.int64(0, 3) > qint64(grace.count()) * 1000)) {
            // The stale row is removed so it cannot be tried again.
            db.exec("DELETE FROM server_refresh_tokens WHERE digest = $1", { digest });
            return std::nullopt;
        }
        // The replacement belongs to the same user and session; only the refresh token is new.
        Session session { r.text(0, 0), r.text(0, 1), firebase::jwt::randomToken() };
        // COALESCE keeps the first replacement time, so the grace counts from the first refresh
        // and a racing second one does not extend it.
        db.exec("UPDATE server_refresh_tokens SET replaced_at = COALESCE(replaced_at, $2), last_used_at = $2 "
                "WHERE digest = $1",
            { digest, ms });
        insertRefreshToken(db, session.refreshToken, session.uid, session.sessionId, ms);
        return session;
    });
}

std::optional<UserStore::Revocation> UserStore::endSession(
    docstore::postgres::Connection &db, const QString &token, const QDateTime &now)
{
    return db.transaction([&]() -> std::optional<Revocation> {
        const docstore::postgres::Result r
            = db.exec("SELECT session_id FROM server_refresh_tokens WHERE digest = $1",
                { QString::fromLatin1(digestOf(token)) });
        if (r.rows() == 0)
            return std::nullopt;
        const QString sessionId = r.text(0, 0);
        // Every refresh token of the session goes, replaced ones still in their grace included, so
        // none can continue it.
        db.exec("DELETE FROM server_refresh_tokens WHERE session_id = $1", { sessionId });
        // kNever: every ID token of the session is refused from now on.
        return revoke(db, TokenRevocations::sessionSubject(sessionId), TokenRevocations::kNever, now);
    });
}

void UserStore::sweep(docstore::postgres::Connection &db, const QDateTime &now, std::chrono::seconds idle)
{
    // Cutoffs in ms: last use older than idle, replacement older than an hour, and revocations
    // past the expiry revoke set, kKeptMs after their latest change.
    const qint64 ms = now.toMSecsSinceEpoch();
    // A replaced token is good for a few seconds more: an hour is far past that.
    db.exec("DELETE FROM server_refresh_tokens WHERE last_used_at < $1 OR replaced_at < $2",
        { ms - qint64(idle.count()) * 1000, ms - qint64(3600) * 1000 });
    db.exec("DELETE FROM server_token_revocations WHERE expires_at < $1", { ms });
}

} // namespace norvind::server
