// Desktop Google sign-in: the OAuth 2.0 authorisation-code flow for installed applications with PKCE
// (S256), the user's browser and a one-request HTTP listener on the loopback interface.
#pragma once

#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>
#include <stdexcept>

namespace norvind::app {

// A failure of the sign-in steps; its text is shown to the user as it stands.
class SignInStateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class SignInTimeoutError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where the two endpoints live. The hosts are configuration: the environment variables
// NORVIND_GOOGLE_AUTH_ORIGIN and NORVIND_GOOGLE_TOKEN_ORIGIN (scheme, host and port) replace Google's
// own "https://accounts.google.com" and "https://oauth2.googleapis.com".
struct GoogleOAuthEndpoints {
    QUrl authorization; // ".../o/oauth2/v2/auth"
    QUrl token; // ".../token"
    static GoogleOAuthEndpoints fromEnvironment();
    static GoogleOAuthEndpoints fromOrigins(const QString &authOrigin, const QString &tokenOrigin);
};

class GoogleDesktopSignIn {
public:
    GoogleDesktopSignIn(QString clientId, std::optional<QString> clientSecret,
        GoogleOAuthEndpoints endpoints = GoogleOAuthEndpoints::fromEnvironment());

    // The Google ID token (never empty); throws SignInStateError, SignInTimeoutError or a network
    // error. The browser is opened through plugins::UrlLauncher, which tests may replace.
    QCoro::Task<QString> signIn();

    // The bound on the whole sign-in, the browser's redirect and the token exchange alike; 300 s
    // unless changed (tests).
    void setTimeLimit(std::chrono::milliseconds limit) { limit_ = limit; }

    // 32 secure random bytes in Base64url without padding (43 characters).
    static QString generateCodeVerifier();
    // The Base64url SHA-256 digest of the verifier, without padding.
    static QString generateCodeChallenge(const QString &verifier);
    // The HTML page sent to the browser; error is the redirect's "error" text, if any.
    static QByteArray resultPage(const std::optional<QString> &error);
    // The authorisation address with its parameters in their fixed order.
    static QUrl authorizationUrl(const QUrl &endpoint, const QString &clientId, const QString &redirectUri,
        const QString &challenge, const QString &state);

private:
    QString clientId_;
    std::optional<QString> clientSecret_;
    GoogleOAuthEndpoints endpoints_;
    std::chrono::milliseconds limit_ { std::chrono::seconds(300) };
};

} // namespace norvind::app
