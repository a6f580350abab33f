// The tests' stand-in for Google's token issuer: its published key and the tokens it signs.
#include "test_identity_provider.h"

#include <firebase/jwt.h>
#include <firebase/signing/rsa_signing_key.h>

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

namespace norvind::testing {

TestIdentityProvider::TestIdentityProvider()
    : key_(firebase::RsaSigningKey::generate())
    , otherKey_(firebase::RsaSigningKey::generate())
{
    const QJsonObject jwk { { QStringLiteral("kty"), QStringLiteral("RSA") },
        { QStringLiteral("alg"), QStringLiteral("RS256") }, { QStringLiteral("use"), QStringLiteral("sig") },
        { QStringLiteral("kid"), kid() },
        { QStringLiteral("n"), QString::fromLatin1(firebase::jwt::base64UrlEncode(key_->modulus())) },
        { QStringLiteral("e"), QString::fromLatin1(firebase::jwt::base64UrlEncode(key_->exponent())) } };
    HttpStub::Reply keys;
    keys.body = QJsonDocument(QJsonObject { { QStringLiteral("keys"), QJsonArray { jwk } } })
                    .toJson(QJsonDocument::Compact);
    keys.headers = { { "Cache-Control", "public, max-age=3600" } };
    server_.setHandler([keys](const HttpStub::Request &) { return std::optional(keys); });
}

TestIdentityProvider::~TestIdentityProvider() = default;

QUrl TestIdentityProvider::jwksUrl() const
{
    QUrl url = server_.origin();
    url.setPath(QStringLiteral("/oauth2/v3/certs"));
    return url;
}

firebase::IdTokenVerifierConfig TestIdentityProvider::verifierConfig() const
{
    firebase::IdTokenVerifierConfig c;
    c.jwksUrl = jwksUrl();
    c.audience = audience();
    return c;
}

QString TestIdentityProvider::tokenFor(
    const QString &subject, const QString &email, const QString &name) const
{
    QJsonObject claims { { QStringLiteral("sub"), subject }, { QStringLiteral("email"), email } };
    if (!name.isEmpty())
        claims.insert(QStringLiteral("name"), name);
    return token(claims);
}

QString TestIdentityProvider::token(
    const QJsonObject &overrides, const QJsonObject &headerOverrides, bool forged) const
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QJsonObject header { { QStringLiteral("alg"), QStringLiteral("RS256") }, { QStringLiteral("kid"), kid() },
        { QStringLiteral("typ"), QStringLiteral("JWT") } };
    QJsonObject payload { { QStringLiteral("iss"), issuer() }, { QStringLiteral("aud"), audience() },
        { QStringLiteral("azp"), audience() }, { QStringLiteral("sub"), QStringLiteral("1001") },
        { QStringLiteral("email"), QStringLiteral("user@example.com") },
        { QStringLiteral("email_verified"), true }, { QStringLiteral("iat"), now - 10 },
        { QStringLiteral("exp"), now + 3600 } };
    for (auto it = headerOverrides.begin(); it != headerOverrides.end(); ++it) {
        if (it.value().isNull())
            header.remove(it.key());
        else
            header.insert(it.key(), it.value());
    }
    for (auto it = overrides.begin(); it != overrides.end(); ++it) {
        if (it.value().isNull())
            payload.remove(it.key());
        else
            payload.insert(it.key(), it.value());
    }
    return QString::fromLatin1((forged ? otherKey_ : key_)->signJwt(header, payload));
}

} // namespace norvind::testing
