// The program's connection to norvind-server (server/README.md): the server's addresses, the
// caller's bearer token, and the HTTP requests of the remote services with their time-outs and
// their failures turned into the services' error codes.
#pragma once

#include "firebase/firebase_exception.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace norvind::firebase {

struct RemoteTimeouts {
    // A server that has not taken the request by then is unreachable ("unavailable").
    std::chrono::milliseconds connect { 5000 };
    // A request still unanswered by then fails with "deadline-exceeded".
    std::chrono::milliseconds request { 30000 };
};

class RemoteConnection : public QObject {
    Q_OBJECT
public:
    // The server's addresses: any instance serves any client, so a request that cannot reach one
    // goes to the next. Throws std::invalid_argument when the list holds no http(s) address.
    explicit RemoteConnection(QList<QUrl> addresses, QObject *parent = nullptr);
    ~RemoteConnection() override;

    // "http://a:1" or several addresses separated by commas or spaces; nothing but http and https
    // addresses (with a host) is kept.
    static QList<QUrl> parseAddresses(const QString &text);
    // Whether the text names the server (http or https) rather than the embedded services.
    static bool isServerAddress(const QString &text);

    const QList<QUrl> &addresses() const { return addresses_; }
    QUrl currentAddress() const { return addresses_.at(current_); }
    // Moves on to the next address after this one could not be reached.
    void failOver();

    void setTimeouts(RemoteTimeouts timeouts) { timeouts_ = timeouts; }
    RemoteTimeouts timeouts() const { return timeouts_; }

    // The caller's server ID token, or an empty text when nobody is signed in. The identity
    // service installs it; without one every request is anonymous.
    using TokenSource = std::function<QCoro::Task<QString>()>;
    void setTokenSource(TokenSource source) { tokenSource_ = std::move(source); }
    QCoro::Task<QString> bearerToken() const;

    // POSTs the JSON body to the path ("/v1/documents/get") and answers the JSON object of a 2xx
    // answer. Throws FirebaseException: the server's error, "unavailable" when no address can be
    // reached, "deadline-exceeded" when the answer takes longer than the time-out (the request
    // time-out unless one is given). Without authenticated, no token is sent.
    QCoro::Task<QJsonObject> post(QString path, QJsonObject body,
        std::optional<std::chrono::milliseconds> timeout = std::nullopt, bool authenticated = true);
    // PUTs the local file as the body, streamed from disk.
    QCoro::Task<QJsonObject> putFile(QString path, QString localFile);
    QCoro::Task<QJsonObject> deleteResource(QString path);

    // The error a failed HTTP answer stands for: the body's {"error": {...}} when it has one, else
    // the code of the status.
    static FirebaseException errorOf(int status, const QByteArray &body);

Q_SIGNALS:
    // The signed-in user changed (sign-in, sign-out, deletion): live connections authenticate anew.
    void identityChanged();
    // The same user's ID token was renewed.
    void tokenRenewed();
    // The server refused the ID token a request or the live connection carried.
    void tokenRefused();

private:
    struct Call;
    QCoro::Task<QJsonObject> send(Call call);

    QList<QUrl> addresses_;
    qsizetype current_ = 0;
    RemoteTimeouts timeouts_;
    TokenSource tokenSource_;
    std::unique_ptr<QNetworkAccessManager> network_;
};

} // namespace norvind::firebase
