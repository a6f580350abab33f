// What the server tests share: norvind-server instances started as processes on loopback (stopped
// with the harness, pass or fail), a small synchronous HTTP client, a WebSocket listening client and
// users signed in through a test stand-in for Google's token issuer.
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <QWebSocket>

#include <memory>
#include <optional>

namespace norvind::testing {

class TestIdentityProvider;

// One norvind-server process.
class ServerInstance {
public:
    // Starts the server on a free port; extra arguments follow the harness's own. Throws
    // std::runtime_error when it does not become ready.
    ServerInstance(const QString &conninfo, const QString &signingKey, const TestIdentityProvider &google,
        const QStringList &extra = {});
    ~ServerInstance();
    QUrl url() const { return url_; }
    // kill -9, as a crash would.
    void kill();
    bool isRunning() const { return process_.state() == QProcess::Running; }
    QByteArray output() { return process_.readAllStandardError(); }

private:
    QProcess process_;
    QUrl url_;
};

struct HttpAnswer {
    int status = 0;
    QByteArray body;
    QJsonObject json() const;
    // The error code of an error answer, or empty.
    QString errorCode() const;
};

// Requests are sent through one network manager; each call waits for its answer (up to 30 s).
class HttpClient {
public:
    HttpAnswer post(
        const QUrl &server, const QString &path, const QJsonObject &body, const QString &token = {});
    HttpAnswer send(const QByteArray &verb, const QUrl &url, const QByteArray &body,
        const QList<QPair<QByteArray, QByteArray>> &headers = {});
    QNetworkAccessManager &network() { return network_; }

private:
    QNetworkAccessManager network_;
};

// A client's WebSocket on /v1/listen that keeps every message it receives.
class ListenClient {
public:
    explicit ListenClient(const QUrl &server);
    bool connected() const { return socket_.state() == QAbstractSocket::ConnectedState; }
    void sendJson(const QJsonObject &message);
    // Waits until a message satisfies the predicate (up to timeoutMs); returns it.
    std::optional<QJsonObject> waitFor(
        const std::function<bool(const QJsonObject &)> &predicate, int timeoutMs = 10000);
    const QList<QJsonObject> &messages() const { return messages_; }
    QWebSocket &socket() { return socket_; }

private:
    QWebSocket socket_;
    QList<QJsonObject> messages_;
};

struct SignedInUser {
    QString uid;
    QString email;
    QString idToken;
    QString refreshToken;
};

// Signs the account in at the server with a Google ID token from the test issuer.
SignedInUser signIn(HttpClient &http, const QUrl &server, const TestIdentityProvider &google,
    const QString &subject, const QString &email);

// The norvind-server program built beside the tests.
QString serverProgram();

} // namespace norvind::testing
