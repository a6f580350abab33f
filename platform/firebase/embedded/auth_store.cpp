/*
 * Keeps users, their provider links and the one signed-in uid in an SQLite database inside the
 * given folder. users is keyed by uid; provider_links is keyed by provider id and provider uid and
 * points at a user, and signed_in holds at most one row. Reads build a StoredUser from its users
 * row plus its links, and custom claims are kept as compact JSON text. signIn and deleteUser run
 * inside immediate transactions that are rolled back and rethrown on any exception.
 */
#include "firebase/embedded/auth_store.h"

#include <QDir>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QStringList>

#include <sqlite3.h>

#include <stdexcept>

namespace norvind::firebase {

namespace {

using sqlite::Statement;

QDateTime fromMs(qint64 ms)
{
    // Times are stored as milliseconds since the epoch and always read back in UTC.
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

// Ends in a space so a WHERE clause can be appended; the column order fixes the indices readUser
// reads.
constexpr const char *kUserColumns
    = "SELECT uid, email, email_verified, display_name, photo_url, created_at, last_sign_in_at, "
      "custom_claims FROM users ";

} // namespace

// Ids in the form the hosted service uses: 28 letters and digits from a secure generator.
QString newUserId()
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString uid;
    for (int i = 0; i < 28; ++i)
        uid += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(int(sizeof(alphabet) - 1))]);
    return uid;
}

AuthStore::AuthStore(const QString &folder)
{
    // A folder that cannot be created stops construction with an exception.
    if (!QDir().mkpath(folder))
        throw std::runtime_error("identity store: cannot create the data folder");
    db_ = sqlite::Connection(
        QDir(folder).filePath(fileName()), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, "identity store");
    // Waits up to 5000 ms on a locked database before a statement fails.
    db_.setBusyTimeout(5000);
    db_.execute("PRAGMA journal_mode=WAL");
    // SQLite enforces foreign keys only when this is set on the connection; the cascade on
    // provider_links and the set-null on signed_in depend on it.
    db_.execute("PRAGMA foreign_keys=ON");
    db_.execute(
        "CREATE TABLE IF NOT EXISTS users("
        " uid TEXT PRIMARY KEY, email TEXT NOT NULL DEFAULT '', email_verified INTEGER NOT NULL DEFAULT 0,"
        " display_name TEXT NOT NULL DEFAULT '', photo_url TEXT NOT NULL DEFAULT '',"
        " created_at INTEGER NOT NULL, last_sign_in_at INTEGER NOT NULL,"
        " custom_claims TEXT NOT NULL DEFAULT '{}')");
    db_.execute("CREATE INDEX IF NOT EXISTS users_email ON users(email)");
    db_.execute("CREATE TABLE IF NOT EXISTS provider_links("
                " provider_id TEXT NOT NULL, provider_uid TEXT NOT NULL,"
                " uid TEXT NOT NULL REFERENCES users(uid) ON DELETE CASCADE,"
                " email TEXT NOT NULL DEFAULT '', display_name TEXT NOT NULL DEFAULT '',"
                " photo_url TEXT NOT NULL DEFAULT '', PRIMARY KEY(provider_id, provider_uid))");
    // CHECK(id = 1) allows only one row; deleting the user turns its uid into NULL, which
    // signedInUid reads as signed out.
    db_.execute("CREATE TABLE IF NOT EXISTS signed_in(id INTEGER PRIMARY KEY CHECK(id = 1),"
                " uid TEXT REFERENCES users(uid) ON DELETE SET NULL)");
}

AuthStore::~AuthStore() = default;

QList<StoredProviderLink> AuthStore::linksOf(const QString &uid)
{
    Statement s(db_,
        "SELECT provider_id, provider_uid, email, display_name, photo_url FROM provider_links "
        "WHERE uid = ?1 ORDER BY rowid");
    s.bind(1, uid);
    QList<StoredProviderLink> links;
    while (s.step())
        links.append({ s.text(0), s.text(1), s.text(2), s.text(3), s.text(4) });
    return links;
}

std::optional<StoredUser> AuthStore::readUser(const char *where, const QString &arg)
{
    // The where text must use ?1, the one parameter bound below; only the first matching row is
    // read.
    const QByteArray sql = QByteArray(kUserColumns) + where;
    Statement s(db_, sql);
    s.bind(1, arg);
    if (!s.step())
        return std::nullopt;
    StoredUser u;
    u.uid = s.text(0);
    u.email = s.text(1);
    u.emailVerified = s.int64(2) != 0;
    u.displayName = s.text(3);
    u.photoUrl = s.text(4);
    u.createdAt = fromMs(s.int64(5));
    u.lastSignInAt = fromMs(s.int64(6));
    // Text that does not parse as a JSON object gives an empty claims object.
    u.customClaims = QJsonDocument::fromJson(s.text(7).toUtf8()).object();
    u.providers = linksOf(u.uid);
    return u;
}

std::optional<StoredUser> AuthStore::userByUid(const QString &uid)
{
    return readUser("WHERE uid = ?1", uid);
}

QList<StoredUser> AuthStore::usersByEmail(const QString &email)
{
    // NOCASE matches addresses regardless of ASCII letter case; the oldest account comes first.
    Statement s(db_, "SELECT uid FROM users WHERE email = ?1 COLLATE NOCASE ORDER BY created_at");
    s.bind(1, email);
    QStringList uids;
    while (s.step())
        uids << s.text(0);
    QList<StoredUser> users;
    // Uids are collected first and each user is then read in full; a uid whose row is gone by then
    // is skipped.
    for (const QString &uid : uids) {
        if (auto u = userByUid(uid))
            users.append(*u);
    }
    return users;
}

AuthStore::SignInResult AuthStore::signIn(const ProviderProfile &profile, const QDateTime &now)
{
    // IMMEDIATE takes the write lock at once, so the lookup and the insert that depends on it see
    // no other writer in between.
    db_.execute("BEGIN IMMEDIATE");
    try {
        QString uid;
        {
            Statement find(
                db_, "SELECT uid FROM provider_links WHERE provider_id = ?1 AND provider_uid = ?2");
            find.bind(1, profile.providerId).bind(2, profile.providerUid);
            if (find.step())
                uid = find.text(0);
        }
        const bool isNew = uid.isEmpty();
        const qint64 ms = now.toMSecsSinceEpoch();
        if (isNew) {
            uid = newUserId();
            Statement add(db_,
                "INSERT INTO users(uid, email, email_verified, display_name, photo_url, "
                "created_at, last_sign_in_at) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?6)");
            add.bind(1, uid).bind(2, profile.email).bind(3, qint64(profile.emailVerified));
            add.bind(4, profile.displayName).bind(5, profile.photoUrl).bind(6, ms);
            add.step();
            Statement link(db_,
                "INSERT INTO provider_links(provider_id, provider_uid, uid, email, display_name, "
                "photo_url) VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
            link.bind(1, profile.providerId).bind(2, profile.providerUid).bind(3, uid);
            link.bind(4, profile.email).bind(5, profile.displayName).bind(6, profile.photoUrl);
            link.step();
        } else {
            // The provider's current address and picture follow; a name the user chose is kept.
            Statement upd(db_,
                "UPDATE users SET email = ?2, email_verified = ?3, photo_url = ?4, "
                "last_sign_in_at = ?5 WHERE uid = ?1");
            upd.bind(1, uid).bind(2, profile.email).bind(3, qint64(profile.emailVerified));
            upd.bind(4, profile.photoUrl).bind(5, ms);
            upd.step();
            Statement link(db_,
                "UPDATE provider_links SET email = ?3, display_name = ?4, photo_url = ?5 "
                "WHERE provider_id = ?1 AND provider_uid = ?2");
            link.bind(1, profile.providerId).bind(2, profile.providerUid);
            link.bind(3, profile.email).bind(4, profile.displayName).bind(5, profile.photoUrl);
            link.step();
        }
        // Recorded inside the transaction, so the user and the session are committed together.
        setSignedInUid(uid);
        db_.execute("COMMIT");
        // The row was written in this transaction, so the dereference reads a user that exists.
        return { *userByUid(uid), isNew };
    } catch (...) {
        db_.executeQuietly("ROLLBACK");
        throw;
    }
}

bool AuthStore::reauthenticate(const QString &uid, const ProviderProfile &profile, const QDateTime &now)
{
    Statement find(db_, "SELECT uid FROM provider_links WHERE provider_id = ?1 AND provider_uid = ?2");
    find.bind(1, profile.providerId).bind(2, profile.providerUid);
    // An unknown provider account and one linked to another user both return false and change
    // nothing.
    if (!find.step() || find.text(0) != uid)
        return false;
    // Only the last sign-in time changes; email, name and picture keep their stored values.
    Statement upd(db_, "UPDATE users SET last_sign_in_at = ?2 WHERE uid = ?1");
    upd.bind(1, uid).bind(2, now.toMSecsSinceEpoch());
    upd.step();
    return true;
}

std::optional<QString> AuthStore::signedInUid()
{
    Statement s(db_, "SELECT uid FROM signed_in WHERE id = 1");
    // No row and a NULL uid both mean no one is signed in.
    if (!s.step() || s.isNull(0))
        return std::nullopt;
    return s.text(0);
}

void AuthStore::setSignedInUid(const std::optional<QString> &uid)
{
    if (!uid) {
        db_.execute("DELETE FROM signed_in");
        return;
    }
    // The upsert keeps the single row with id 1 and reuses ?1 for both insert and update.
    Statement s(db_, "INSERT INTO signed_in(id, uid) VALUES(1, ?1) ON CONFLICT(id) DO UPDATE SET uid = ?1");
    s.bind(1, *uid);
    s.step();
}

void AuthStore::updateDisplayName(const QString &uid, const QString &displayName)
{
    Statement s(db_, "UPDATE users SET display_name = ?2 WHERE uid = ?1");
    s.bind(1, uid).bind(2, displayName);
    s.step();
}

void AuthStore::deleteUser(const QString &uid)
{
    // Links, session and user are deleted in one transaction; an unknown uid deletes nothing and
    // raises no error.
    db_.execute("BEGIN IMMEDIATE");
    try {
        Statement links(db_, "DELETE FROM provider_links WHERE uid = ?1");
        links.bind(1, uid);
        links.step();
        Statement session(db_, "DELETE FROM signed_in WHERE uid = ?1");
        session.bind(1, uid);
        session.step();
        Statement user(db_, "DELETE FROM users WHERE uid = ?1");
        user.bind(1, uid);
        user.step();
        db_.execute("COMMIT");
    } catch (...) {
        db_.executeQuietly("ROLLBACK");
        throw;
    }
}

bool AuthStore::isReservedClaim(const QString &name)
{
    // The names the service itself puts in an ID token.
    static const QStringList reserved = {
        QStringLiteral("acr"),
        QStringLiteral("amr"),
        QStringLiteral("at_hash"),
        QStringLiteral("aud"),
        QStringLiteral("auth_time"),
        QStringLiteral("azp"),
        QStringLiteral("cnf"),
        QStringLiteral("c_hash"),
        QStringLiteral("exp"),
        QStringLiteral("firebase"),
        QStringLiteral("iat"),
        QStringLiteral("iss"),
        QStringLiteral("jti"),
        QStringLiteral("nbf"),
        QStringLiteral("nonce"),
        QStringLiteral("sub"),
        QStringLiteral("sid"),
        QStringLiteral("user_id"),
        QStringLiteral("email"),
        QStringLiteral("email_verified"),
        QStringLiteral("name"),
        QStringLiteral("picture"),
    };
    // An empty name is refused along with the listed names.
    return name.isEmpty() || reserved.contains(name);
}

void AuthStore::setCustomClaims(const QString &uid, const QJsonObject &claims)
{
    // Every key is checked before anything is written, so one reserved name leaves the stored
    // claims unchanged.
    for (auto it = claims.begin(); it != claims.end(); ++it) {
        if (isReservedClaim(it.key()))
            throw std::invalid_argument(
                QStringLiteral("\"%1\" is a reserved claim name").arg(it.key()).toStdString());
    }
    Statement s(db_, "UPDATE users SET custom_claims = ?2 WHERE uid = ?1");
    // The whole object replaces the previous claims; it is not merged with them.
    s.bind(1, uid).bind(2, QString::fromUtf8(QJsonDocument(claims).toJson(QJsonDocument::Compact)));
    s.step();
    // An update that touched no row means the uid does not exist.
    if (db_.changes() == 0)
        throw std::invalid_argument("no such user");
}

} // namespace norvind::firebase
