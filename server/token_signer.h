// The server's own ID-token key: an RSA private key kept in a PEM file that every instance of one
// deployment is given (never built in), RS256 signing of the tokens it mints and the signature
// check of tokens presented to it.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <memory>
#include <optional>

namespace norvind::firebase {
class RsaSigningKey;
}

namespace norvind::server {

class TokenSigner {
public:
    // Reads the key from the file. When the file does not exist, a new 2048-bit key is written to it
    // (mode 600) first; instances started together agree on one file, as it appears at once
    // (written aside and linked into place). Throws std::runtime_error when it cannot.
    static std::unique_ptr<TokenSigner> loadOrCreate(const QString &file);
    ~TokenSigner();
    TokenSigner(const TokenSigner &) = delete;
    TokenSigner &operator=(const TokenSigner &) = delete;

    // The key id in every token's header: a digest of the public key.
    const QString &keyId() const { return keyId_; }
    // A compact RS256 JWS of the payload.
    QByteArray sign(const QJsonObject &payload) const;
    // The payload of a token signed with this key (algorithm RS256, this key id); none otherwise.
    // Claims are not checked here.
    std::optional<QJsonObject> verify(const QByteArray &token) const;

private:
    explicit TokenSigner(std::unique_ptr<firebase::RsaSigningKey> key);
    std::unique_ptr<firebase::RsaSigningKey> key_;
    QString keyId_;
};

} // namespace norvind::server
