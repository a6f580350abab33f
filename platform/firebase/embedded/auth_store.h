// The embedded identity service's user database: users, their linked provider accounts, their custom
// claims and the user signed in on this machine. One SQLite file in the services' data folder; an
// instance is used from one thread at a time.
#pragma once

#include <sqlite/sqlite.h>

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace norvind::firebase {

struct StoredProviderLink {
    QString providerId;
    QString providerUid;
    QString email;
    QString displayName;
    QString photoUrl;
};

struct StoredUser {
    QString uid;
    QString email;
    bool emailVerified = false;
    QString displayName;
    QString photoUrl;
    QDateTime createdAt;
    QDateTime lastSignInAt;
    QJsonObject customClaims;
    QList<StoredProviderLink> providers;
};

// The profile a provider vouched for at a sign-in.
struct ProviderProfile {
    QString providerId;
    QString providerUid;
    QString email;
    bool emailVerified = false;
    QString displayName;
    QString photoUrl;
};

// A new user id in the form the hosted service uses: 28 letters and digits from a secure generator.
QString newUserId();

class AuthStore {
public:
    static QString fileName() { return QStringLiteral("auth.sqlite3"); }

    // Opens (creating when needed) the database in the folder; throws std::runtime_error.
    explicit AuthStore(const QString &folder);
    ~AuthStore();
    AuthStore(const AuthStore &) = delete;
    AuthStore &operator=(const AuthStore &) = delete;

    std::optional<StoredUser> userByUid(const QString &uid);
    QList<StoredUser> usersByEmail(const QString &email);

    struct SignInResult {
        StoredUser user;
        bool isNewUser = false;
    };
    // The user linked to the provider account, made at its first sign-in; records the sign-in time
    // and makes the user the signed-in one.
    SignInResult signIn(const ProviderProfile &profile, const QDateTime &now);
    // Records a re-authentication of the signed-in user; false when the provider account belongs to
    // another user (or to none).
    bool reauthenticate(const QString &uid, const ProviderProfile &profile, const QDateTime &now);

    std::optional<QString> signedInUid();
    void setSignedInUid(const std::optional<QString> &uid);

    void updateDisplayName(const QString &uid, const QString &displayName);
    // Removes the user, its provider links and, when it is the signed-in one, the sign-in.
    void deleteUser(const QString &uid);
    // Replaces the user's custom claims; throws std::invalid_argument for a reserved claim name.
    void setCustomClaims(const QString &uid, const QJsonObject &claims);
    static bool isReservedClaim(const QString &name);

private:
    QList<StoredProviderLink> linksOf(const QString &uid);
    std::optional<StoredUser> readUser(const char *sql, const QString &arg);
    sqlite::Connection db_;
};

} // namespace norvind::firebase
