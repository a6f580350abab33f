// JSON Web Tokens: splitting a compact token into its parts and checking an RS256 signature with
// an RSA public key given by its JWK modulus and exponent.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <optional>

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

// Unpredictable bytes from the system's source (size a multiple of 4).
QByteArray randomBytes(qsizetype size);
// A token no one can guess: 32 random bytes, Base64url.
QString randomToken();

// The parts of a compact JWS; nullopt when it is not three Base64url parts whose first two are JSON
// objects.
std::optional<Token> parse(const QByteArray &compact);

// Whether the signature is a valid RSASSA-PKCS1-v1_5 SHA-256 signature of the input under the key
// (n, e: big-endian unsigned integers, already decoded). Keys shorter than 2048 bits are refused.
bool verifyRs256(const QByteArray &signingInput, const QByteArray &signature, const QByteArray &modulus,
    const QByteArray &exponent);

} // namespace norvind::firebase::jwt
