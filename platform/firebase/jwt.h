// JSON Web Tokens: splitting a compact token into its parts, checking an RS256 signature with an
// RSA public key given by its JWK modulus and exponent, and signing with an RSA private key.
#pragma once

#include <QByteArray>
#include <QJsonObject>

#include <memory>
#include <optional>

using EVP_PKEY = struct evp_pkey_st;

namespace norvind::firebase::jwt {

struct Token {
    QJsonObject header;
    QJsonObject payload;
    QByteArray signingInput; // "<header>.<payload>" as sent, the bytes the signature covers
    QByteArray signature; // decoded
};

// Base64url without padding (padding is tolerated); nullopt on any character outside the alphabet.
std::optional<QByteArray> base64UrlDecode(const QByteArray &text);
QByteArray base64UrlEncode(const QByteArray &data);

// The parts of a compact JWS; nullopt when it is not three Base64url parts whose first two are JSON
// objects.
std::optional<Token> parse(const QByteArray &compact);

// Whether the signature is a valid RSASSA-PKCS1-v1_5 SHA-256 signature of the input under the key
// (n, e: big-endian unsigned integers, already decoded). Keys shorter than 2048 bits are refused.
bool verifyRs256(const QByteArray &signingInput, const QByteArray &signature, const QByteArray &modulus,
    const QByteArray &exponent);

// An RSA private key of at least 2048 bits that signs RS256 tokens (the server's own key; test
// stand-ins for an issuer).
class RsaKey {
public:
    // A fresh key; throws std::runtime_error when none can be made.
    static RsaKey generate(int bits = 2048);
    // The key of a PEM text; none unless it holds an RSA private key of at least 2048 bits.
    static std::optional<RsaKey> fromPem(const QByteArray &pem);

    // The private key as PEM (PKCS #8, unencrypted).
    QByteArray pem() const;
    // The public key's modulus and exponent, big-endian (a JWK's "n" and "e" once Base64url-encoded).
    QByteArray modulus() const;
    QByteArray exponent() const;
    // The compact JWS "<header>.<payload>.<signature>" signed with RS256; the header is the caller's
    // (with "alg": "RS256"). Throws std::runtime_error when signing fails.
    QByteArray sign(const QJsonObject &header, const QJsonObject &payload) const;

private:
    struct Free {
        void operator()(EVP_PKEY *key) const;
    };
    explicit RsaKey(EVP_PKEY *key);
    std::unique_ptr<EVP_PKEY, Free> key_;
};

} // namespace norvind::firebase::jwt
