// A stand-in for Google's token issuer in tests: an RSA key made at start, its JWKS served on
// 127.0.0.1, and RS256-signed ID tokens for any claims.
#pragma once

#include <firebase/auth_token_verifier.h>
#include <support/http_stub.h>

#include <QJsonObject>
#include <QUrl>

#include <memory>

namespace norvind::firebase {
class RsaSigningKey;
}

namespace norvind::testing {

class TestIdentityProvider {
public:
    TestIdentityProvider();
    ~TestIdentityProvider();

    QUrl jwksUrl() const;
    int keyRequests() const { return int(server_.requests().size()); }
    QString audience() const { return QStringLiteral("norvind-test-client"); }
    QString issuer() const { return QStringLiteral("https://accounts.google.com"); }
    QString kid() const { return QStringLiteral("test-key-1"); }
    firebase::IdTokenVerifierConfig verifierConfig() const;

    // A valid ID token for the account, valid for one hour from now.
    QString tokenFor(const QString &subject, const QString &email, const QString &name = {}) const;
    // A token with the default claims of tokenFor("1001", "user@example.com") changed by the
    // overrides (a null value removes a claim); signed with the published key, or with an
    // unpublished one when forged.
    QString token(
        const QJsonObject &overrides, const QJsonObject &headerOverrides = {}, bool forged = false) const;

private:
    std::unique_ptr<firebase::RsaSigningKey> key_;
    std::unique_ptr<firebase::RsaSigningKey> otherKey_;
    HttpStub server_;
};

} // namespace norvind::testing
