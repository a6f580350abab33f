// What the server tests share besides the server processes (support/community_server.h): a small
// synchronous HTTP client, a WebSocket listening client and users signed in through a test stand-in for
// Google's token issuer.
#pragma once

#include <support/community_server.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStringList>
#include <QTcpSocket>
#include <QUrl>
#include <QWebSocket>

#include <memory>
#include <optional>

namespace norvind::testing {

class TestIdentityProvider;

// A server's arguments that take the tests' token issuer as Google (CommunityServerOptions::google).
QStringList issuerArguments(const TestIdentityProvider &google);

struct HttpAnswer {
    int status = 0;
    QByteArray body;
    QList<QNetworkReply::RawHeaderPair> headers;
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

// A connection spoken to byte by byte, as a client that does not play along would: requests and
// WebSocket frames written as given, what the server sends kept as it arrives (unless reading is
// paused: the system then holds it back).
class RawConnection {
public:
    explicit RawConnection(const QUrl &server);
    QTcpSocket &socket() { return socket_; }
    void write(const QByteArray &bytes);
    // Waits for one whole HTTP answer (up to timeoutMs) and takes it, with its header lines; status 0
    // when none came, -1 when what came does not start as an answer. An answer to HEAD (toHead) has no
    // content, whatever its Content-Length says.
    HttpAnswer readAnswer(int timeoutMs = 10000, bool toHead = false);
    // Waits until the server has ended the connection (up to timeoutMs).
    bool waitClosed(int timeoutMs = 10000);
    void setReading(bool reading);
    qint64 received() const { return received_; }

    // The WebSocket upgrade of /v1/listen; true once answered 101.
    bool upgrade();
    void sendFrame(quint8 opcode, const QByteArray &payload, bool masked = true);
    void sendJson(const QJsonObject &message);
    struct Frame {
        quint8 opcode = 0;
        QByteArray payload;
    };
    // Waits for the next whole frame (up to timeoutMs) and takes it.
    std::optional<Frame> readFrame(int timeoutMs = 10000);
    // The code of a close frame.
    static int closeCode(const Frame &frame);

private:
    void take();
    std::optional<Frame> frame();
    QTcpSocket socket_;
    QByteArray in_;
    qint64 received_ = 0;
    bool reading_ = true;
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

} // namespace norvind::testing
