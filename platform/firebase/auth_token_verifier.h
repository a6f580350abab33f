// Verification of a provider's ID token (a Google ID token by default): the RS256 signature against
// the issuer's published keys (JWKS, fetched over HTTP and cached), the issuer, the audience and the
// validity period.
#pragma once

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QStringList>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <stdexcept>

namespace norvind::firebase {

struct IdTokenVerifierConfig {
    QUrl jwksUrl = QUrl(QStringLiteral("https://www.googleapis.com/oauth2/v3/certs"));
    QStringList issuers
        = { QStringLiteral("https://accounts.google.com"), QStringLiteral("accounts.google.com") };
    QString audience; // the OAuth client id the token must be issued to
    std::chrono::seconds clockSkew { 60 };
    std::chrono::seconds defaultKeysLifetime { 3600 }; // when the key response names no max-age
};

// Why a token was refused; the message never holds the token.
class IdTokenError : public std::runtime_error {
public:
    enum class Reason {
        Malformed,
        Algorithm,
        UnknownKey,
        Signature,
        Issuer,
        Audience,
        Expired,
        NotYetValid,
        Subject,
        KeysUnavailable
    };
    IdTokenError(Reason reason, const QString &message);
    Reason reason() const { return reason_; }

private:
    Reason reason_;
};

struct VerifiedIdToken {
    QString subject;
    QString email;
    bool emailVerified = false;
    QString name;
    QString picture;
    QDateTime issuedAt;
    QDateTime expiresAt;
    QJsonObject claims;
};

class IdTokenVerifier {
public:
    explicit IdTokenVerifier(IdTokenVerifierConfig config);
    ~IdTokenVerifier();

    // Throws IdTokenError when the token is not acceptable.
    QCoro::Task<VerifiedIdToken> verify(QString idToken);

    const IdTokenVerifierConfig &config() const { return config_; }
    // For tests: the clock the validity checks use.
    void setClock(std::function<QDateTime()> now) { now_ = std::move(now); }

private:
    struct Jwk {
        QByteArray modulus;
        QByteArray exponent;
    };
    QCoro::Task<> fetchKeys();

    IdTokenVerifierConfig config_;
    QNetworkAccessManager network_;
    QHash<QString, Jwk> keys_;
    QDateTime keysExpireAt_;
    QDateTime lastFetch_;
    std::function<QDateTime()> now_;
};

} // namespace norvind::firebase
