#include "test_identity_provider.h"

#include <firebase/jwt.h>

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <stdexcept>

namespace norvind::testing {

namespace {

QByteArray bnParam(EVP_PKEY *key, const char *name)
{
    BIGNUM *bn = nullptr;
    if (EVP_PKEY_get_bn_param(key, name, &bn) != 1)
        throw std::runtime_error("cannot read the RSA key");
    QByteArray out(BN_num_bytes(bn), Qt::Uninitialized);
    BN_bn2bin(bn, reinterpret_cast<unsigned char *>(out.data()));
    BN_free(bn);
    return out;
}

QByteArray signRs256(EVP_PKEY *key, const QByteArray &input)
{
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    size_t length = 0;
    QByteArray signature;
    if (EVP_DigestSignInit(ctx, nullptr, EVP_sha256(), nullptr, key) == 1
        && EVP_DigestSign(ctx, nullptr, &length, reinterpret_cast<const unsigned char *>(input.constData()),
               size_t(input.size()))
            == 1) {
        signature.resize(qsizetype(length));
        EVP_DigestSign(ctx, reinterpret_cast<unsigned char *>(signature.data()), &length,
            reinterpret_cast<const unsigned char *>(input.constData()), size_t(input.size()));
        signature.resize(qsizetype(length));
    }
    EVP_MD_CTX_free(ctx);
    return signature;
}

QByteArray part(const QJsonObject &o)
{
    return firebase::jwt::base64UrlEncode(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

} // namespace

TestIdentityProvider::TestIdentityProvider()
{
    key_ = EVP_RSA_gen(2048);
    otherKey_ = EVP_RSA_gen(2048);
    if (!key_ || !otherKey_)
        throw std::runtime_error("cannot make an RSA key");
    const QJsonObject jwk { { QStringLiteral("kty"), QStringLiteral("RSA") },
        { QStringLiteral("alg"), QStringLiteral("RS256") }, { QStringLiteral("use"), QStringLiteral("sig") },
        { QStringLiteral("kid"), kid() },
        { QStringLiteral("n"),
            QString::fromLatin1(firebase::jwt::base64UrlEncode(bnParam(key_, OSSL_PKEY_PARAM_RSA_N))) },
        { QStringLiteral("e"),
            QString::fromLatin1(firebase::jwt::base64UrlEncode(bnParam(key_, OSSL_PKEY_PARAM_RSA_E))) } };
    HttpStub::Reply keys;
    keys.body = QJsonDocument(QJsonObject { { QStringLiteral("keys"), QJsonArray { jwk } } })
                    .toJson(QJsonDocument::Compact);
    keys.headers = { { "Cache-Control", "public, max-age=3600" } };
    server_.setHandler([keys](const HttpStub::Request &) { return std::optional(keys); });
}

TestIdentityProvider::~TestIdentityProvider()
{
    EVP_PKEY_free(key_);
    EVP_PKEY_free(otherKey_);
}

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
    const QByteArray input = part(header) + '.' + part(payload);
    return QString::fromLatin1(
        input + '.' + firebase::jwt::base64UrlEncode(signRs256(forged ? otherKey_ : key_, input)));
}

} // namespace norvind::testing
