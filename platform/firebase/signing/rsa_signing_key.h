// An RSA private key that signs compact RS256 tokens (JWS): made new, or read from and written as PEM,
// with the public modulus and exponent a verifier needs.
#pragma once

#include <QByteArray>
#include <QJsonObject>

#include <memory>

using EVP_PKEY = struct evp_pkey_st;

namespace norvind::firebase {

class RsaSigningKey {
public:
    // A new key from the system's secure random source. Throws std::runtime_error when it cannot.
    static std::unique_ptr<RsaSigningKey> generate(int bits = 2048);
    // The RSA private key in the PEM text; none when the text holds no such key.
    static std::unique_ptr<RsaSigningKey> fromPem(const QByteArray &pem);
    ~RsaSigningKey();
    RsaSigningKey(const RsaSigningKey &) = delete;
    RsaSigningKey &operator=(const RsaSigningKey &) = delete;

    // The private key as unencrypted PKCS#8 PEM.
    QByteArray toPem() const;
    int bits() const;
    // The public key's numbers, big-endian without leading zeros.
    const QByteArray &modulus() const { return modulus_; }
    const QByteArray &exponent() const { return exponent_; }
    // "<header>.<payload>.<signature>", each Base64url; the header names its own "alg".
    // Throws std::runtime_error when signing fails.
    QByteArray signJwt(const QJsonObject &header, const QJsonObject &payload) const;

private:
    explicit RsaSigningKey(EVP_PKEY *key);
    EVP_PKEY *key_;
    QByteArray modulus_;
    QByteArray exponent_;
};

} // namespace norvind::firebase
