// HTTP and WebSocket clients and sign-in for the server tests.
#include "server_harness.h"

#include "test_identity_provider.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QTest>
#include <QTimer>

#include <stdexcept>

namespace norvind::testing {

QStringList issuerArguments(const TestIdentityProvider &google)
{
    return { QStringLiteral("--google-jwks"), google.jwksUrl().toString(), QStringLiteral("--google-issuer"),
        google.issuer(), QStringLiteral("--google-client-id"), google.audience(),
        QStringLiteral("--project-id"), QStringLiteral("norvind-test") };
}

QJsonObject HttpAnswer::json() const
{
    return QJsonDocument::fromJson(body).object();
}

QString HttpAnswer::errorCode() const
{
    return json().value(QStringLiteral("error")).toObject().value(QStringLiteral("code")).toString();
}

HttpAnswer HttpClient::send(const QByteArray &verb, const QUrl &url, const QByteArray &body,
    const QList<QPair<QByteArray, QByteArray>> &headers)
{
    QNetworkRequest request(url);
    for (const auto &[key, value] : headers)
        request.setRawHeader(key, value);
    QNetworkReply *reply = network_.sendCustomRequest(request, verb, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();
    HttpAnswer answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.body = reply->readAll();
    answer.headers = reply->rawHeaderPairs();
    if (!reply->isFinished())
        reply->abort();
    reply->deleteLater();
    return answer;
}

HttpAnswer HttpClient::post(
    const QUrl &server, const QString &path, const QJsonObject &body, const QString &token)
{
    QList<QPair<QByteArray, QByteArray>> headers { { "Content-Type", "application/json" } };
    if (!token.isEmpty())
        headers.append({ "Authorization", "Bearer " + token.toUtf8() });
    return send(
        "POST", server.resolved(QUrl(path)), QJsonDocument(body).toJson(QJsonDocument::Compact), headers);
}

ListenClient::ListenClient(const QUrl &server)
{
    QObject::connect(&socket_, &QWebSocket::textMessageReceived, &socket_,
        [this](const QString &text) { messages_.append(QJsonDocument::fromJson(text.toUtf8()).object()); });
    QUrl url = server.resolved(QUrl(QStringLiteral("/v1/listen")));
    url.setScheme(QStringLiteral("ws"));
    socket_.open(url);
    // A socket still closed after the wait shows in the first message a test waits for.
    static_cast<void>(
        QTest::qWaitFor([this] { return socket_.state() == QAbstractSocket::ConnectedState; }, 10000));
}

void ListenClient::sendJson(const QJsonObject &message)
{
    socket_.sendTextMessage(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
}

std::optional<QJsonObject> ListenClient::waitFor(
    const std::function<bool(const QJsonObject &)> &predicate, int timeoutMs)
{
    qsizetype seen = 0;
    std::optional<QJsonObject> found;
    // A time-out shows as no message found.
    static_cast<void>(QTest::qWaitFor(
        [&] {
            for (; seen < messages_.size(); ++seen)
                if (predicate(messages_.at(seen))) {
                    found = messages_.at(seen);
                    return true;
                }
            return false;
        },
        timeoutMs));
    return found;
}

SignedInUser signIn(HttpClient &http, const QUrl &server, const TestIdentityProvider &google,
    const QString &subject, const QString &email)
{
    const HttpAnswer answer = http.post(server, QStringLiteral("/v1/auth/signIn"),
        { { QStringLiteral("providerId"), QStringLiteral("google.com") },
            { QStringLiteral("idToken"), google.tokenFor(subject, email) } });
    const QJsonObject json = answer.json();
    if (answer.status != 200)
        throw std::runtime_error(("sign-in failed: " + answer.body).toStdString());
    return SignedInUser {
        json.value(QStringLiteral("user")).toObject().value(QStringLiteral("uid")).toString(), email,
        json.value(QStringLiteral("idToken")).toString(),
        json.value(QStringLiteral("refreshToken")).toString()
    };
}

} // namespace norvind::testing
