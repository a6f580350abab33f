// The local stand-in for Google's sign-in (tools/dev_idp, the npm package oidc-provider) started on
// loopback for a test, with a scripted browser that signs in at it as a given e-mail address.
#pragma once

#include <QNetworkAccessManager>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QUrl>

namespace norvind::testing {

class DevIdp : public QObject {
public:
    // Why the provider cannot run here (node or the package missing), or an empty text.
    static QString missing();
    // Starts it on a free port; throws std::runtime_error when it does not come up.
    DevIdp();
    // The scripted browser alone, for a provider another process started (a second program).
    explicit DevIdp(QString issuer)
        : issuer_(std::move(issuer))
    { }
    ~DevIdp() override;

    // "http://127.0.0.1:<port>": the issuer, the origin of both endpoints, keys at "/jwks".
    QString issuer() const { return issuer_; }
    // Follows an authorisation address the program opened and submits the login form as email; the
    // provider then sends the browser back to the program's loopback listener. Each call browses
    // with no cookies, as another person's browser would. Failures are kept in failure().
    void browse(const QUrl &authorisation, const QString &email);
    QString failure() const { return failure_; }

private:
    QProcess process_;
    QString issuer_;
    QNetworkAccessManager browser_;
    QString failure_;
};

} // namespace norvind::testing
