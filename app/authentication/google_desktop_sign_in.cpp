/*
 * Runs the desktop Google sign-in from the first step to the ID token. signIn makes a PKCE
 * verifier, its S256 challenge and a random state, then opens a RedirectListener on a loopback
 * port and launches the browser at the authorisation URL. It waits for the first complete request
 * head the browser sends back, answers it with a result page, and checks the error, code and
 * state. It then posts the code and verifier to the token endpoint and returns the id_token. One
 * deadline, built from the time limit, bounds the redirect wait, the page write and the token
 * exchange.
 */
#include "authentication/google_desktop_sign_in.h"

#include <plugins/launcher.h>

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>
#include <qcoro/qcoroabstractsocket.h>
#include <qcoro/qcoronetworkreply.h>
#include <qcoro/qcorosignal.h>

#include <algorithm>
#include <memory>

namespace norvind::app {

namespace {

// Appended to the slash-stripped authorisation origin by fromOrigins; kTokenPath is appended to
// the token origin the same way.
constexpr auto kAuthPath = "/o/oauth2/v2/auth";
constexpr auto kTokenPath = "/token";
// A connection whose buffered bytes pass 16384 without a blank line ending the head is aborted.
constexpr qsizetype kMaxRequestHead = qsizetype(16) * 1024;
// Shared by both timeouts, the redirect wait and the token exchange.
constexpr auto kTimeoutMessage = "Sign-in timed out. Please try again.";

// Base64url without "=" padding: 32 bytes give 43 characters and 16 bytes give 22.
QString base64Url(const QByteArray &bytes)
{
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// bounded(256) yields 0 to 255, so each byte takes any value from the system generator.
QByteArray randomBytes(int n)
{
    // Qt::Uninitialized skips zero-filling, because the loop overwrites every byte.
    QByteArray out(n, Qt::Uninitialized);
    auto *gen = QRandomGenerator::system();
    for (int i = 0; i < n; ++i)
        out[i] = char(gen->bounded(256));
    return out;
}

// Escapes the five HTML-special characters, so the redirect's error text shows as text on the
// result page rather than as markup.
QString htmlEscape(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&':
            out += QStringLiteral("&amp;");
            break;
        case '<':
            out += QStringLiteral("&lt;");
            break;
        case '>':
            out += QStringLiteral("&gt;");
            break;
        case '"':
            out += QStringLiteral("&quot;");
            break;
        case '\'':
            out += QStringLiteral("&#39;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Only the value is percent-encoded, so an "&", "=" or space inside it cannot split the form;
// callers pass fixed ASCII names.
QByteArray formField(const char *name, const QString &value)
{
    return QByteArray(name) + '=' + QUrl::toPercentEncoding(value);
}

// Accepts loopback connections and reports the first one that delivers a whole request head.
// Destroying it closes the server and aborts every connection it accepted.
class RedirectListener : public QObject {
    Q_OBJECT
public:
    // Each accepted socket becomes a child of the listener, so the destructor can find and abort
    // it; its readyRead feeds onData with that socket.
    RedirectListener()
    {
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            // Drains every pending connection, since one newConnection signal may stand for
            // several.
            while (QTcpSocket *s = server_.nextPendingConnection()) {
                s->setParent(this);
                connect(s, &QTcpSocket::readyRead, this, [this, s] { onData(s); });
            }
        });
    }
    // Closing the server first stops new connections before the accepted ones are aborted.
    ~RedirectListener() override
    {
        server_.close();
        for (QTcpSocket *s : findChildren<QTcpSocket *>())
            s->abort();
    }
    bool listen() { return server_.listen(QHostAddress::LocalHost, 0); }
    quint16 port() const { return server_.serverPort(); }
    QString errorString() const { return server_.errorString(); }

Q_SIGNALS:
    // The socket stays a child of the listener, so it is valid only while the listener lives.
    void requestReceived(QTcpSocket *socket, const QByteArray &target);

private:
    // Buffers each socket's bytes separately, because a head may arrive over several reads; once
    // one head is complete, taken_ turns every later read on any socket into a no-op.
    void onData(QTcpSocket *s)
    {
        if (taken_)
            return;
        QByteArray &buf = buffers_[s];
        buf += s->readAll();
        // The blank line ends the request head; anything after it is never read.
        const qsizetype end = buf.indexOf("\r\n\r\n");
        if (end < 0) {
            // Only the offending connection is dropped; other connections keep being served.
            if (buf.size() > kMaxRequestHead) {
                buffers_.remove(s);
                s->abort();
            }
            return;
        }
        // "GET /?code=x&state=y HTTP/1.1" splits into three parts, the second being the target
        // "/?code=x&state=y"; a line with fewer than two parts gives "/".
        const QList<QByteArray> requestLine = buf.left(buf.indexOf("\r\n")).split(' ');
        const QByteArray target = requestLine.size() >= 2 ? requestLine[1] : QByteArray("/");
        taken_ = true;
        // After the first complete head, no further connections are accepted.
        server_.pauseAccepting();
        Q_EMIT requestReceived(s, target);
    }

    QTcpServer server_;
    QHash<QTcpSocket *, QByteArray> buffers_;
    bool taken_ = false;
};

// The time left before the deadline, never negative (a negative wait would never end).
std::chrono::milliseconds remaining(const QDeadlineTimer &deadline)
{
    return std::chrono::milliseconds(std::max<qint64>(0, deadline.remainingTime()));
}

// Sends a complete HTTP/1.1 200 response with Content-Length and "Connection: close", waits within
// the deadline until it has flushed or the socket has left the connected state, then closes the
// socket; running out of time ends the wait without throwing.
QCoro::Task<> answer(QTcpSocket *socket, const QByteArray &body, QDeadlineTimer deadline)
{
    QByteArray response = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: "
        + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    // The QPointer becomes null if the socket is destroyed while the coroutine is suspended, so
    // each check after an await sees that.
    QPointer<QTcpSocket> s(socket);
    s->write(response);
    // Loops because one waitForBytesWritten may return after only part of the response is written.
    while (
        s && s->state() == QAbstractSocket::ConnectedState && s->bytesToWrite() > 0 && !deadline.hasExpired())
        co_await qCoro(s.data()).waitForBytesWritten(remaining(deadline));
    // disconnectFromHost closes the connection once any pending data has been written.
    if (s)
        s->disconnectFromHost();
}

} // namespace

GoogleOAuthEndpoints GoogleOAuthEndpoints::fromOrigins(const QString &authOrigin, const QString &tokenOrigin)
{
    auto strip = [](QString o) {
        while (o.endsWith(QLatin1Char('/')))
            o.chop(1);
        return o;
    };
    return { QUrl(strip(authOrigin) + QLatin1String(kAuthPath)),
        QUrl(strip(tokenOrigin) + QLatin1String(kTokenPath)) };
}

GoogleOAuthEndpoints GoogleOAuthEndpoints::fromEnvironment()
{
    // An unset or empty variable falls back to the given Google origin.
    auto origin = [](const char *var, const char *fallback) {
        const QString v = qEnvironmentVariable(var);
        return v.isEmpty() ? QString::fromLatin1(fallback) : v;
    };
    return fromOrigins(origin("NORVIND_GOOGLE_AUTH_ORIGIN", "https://accounts.google.com"),
        origin("NORVIND_GOOGLE_TOKEN_ORIGIN", "https://oauth2.googleapis.com"));
}

GoogleDesktopSignIn::GoogleDesktopSignIn(
    QString clientId, std::optional<QString> clientSecret, GoogleOAuthEndpoints endpoints)
    : clientId_(std::move(clientId))
    , clientSecret_(std::move(clientSecret))
    , endpoints_(std::move(endpoints))
{ }

QString GoogleDesktopSignIn::generateCodeVerifier()
{
    return base64Url(randomBytes(32));
}

// The SHA-256 digest of the verifier's UTF-8 bytes is 32 bytes, so the challenge is 43 characters
// long.
QString GoogleDesktopSignIn::generateCodeChallenge(const QString &verifier)
{
    return base64Url(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256));
}

// A present error selects the failure title and paragraph; only the error text is escaped, and arg
// fills both %1 occurrences with the title and %2 with the paragraph.
QByteArray GoogleDesktopSignIn::resultPage(const std::optional<QString> &error)
{
    const QString title = error ? QStringLiteral("Sign-in failed") : QStringLiteral("Signed in to Норвинд");
    const QString paragraph = error ? QStringLiteral("Error: ") + htmlEscape(*error)
            + QStringLiteral(". You can close this window and try again.")
                                    : QStringLiteral("You can close this window and return to the app.");
    const QString html
        = QStringLiteral("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                         "<title>%1</title>\n<style>\n"
                         "html, body { height: 100%; margin: 0; }\n"
                         "body { font-family: system-ui, -apple-system, 'Segoe UI', Roboto, sans-serif; "
                         "background: #222224; color: #fff; display: flex; align-items: center; "
                         "justify-content: center; }\n"
                         ".card { max-width: 420px; padding: 32px; text-align: center; }\n"
                         "h1 { font-size: 20px; margin: 0 0 12px; }\n"
                         "p { margin: 0; opacity: 0.75; }\n"
                         "</style>\n</head>\n<body>\n<div class=\"card\">\n<h1>%1</h1>\n<p>%2</p>\n</div>\n"
                         "</body>\n</html>\n")
              .arg(title, paragraph);
    return html.toUtf8();
}

// Builds the query by hand with formField, so each value is percent-encoded exactly once, and sets
// it as already-encoded text in StrictMode.
QUrl GoogleDesktopSignIn::authorizationUrl(const QUrl &endpoint, const QString &clientId,
    const QString &redirectUri, const QString &challenge, const QString &state)
{
    QByteArray query;
    auto add = [&query](const char *name, const QString &value) {
        // No "&" goes before the first pair.
        if (!query.isEmpty())
            query += '&';
        query += formField(name, value);
    };
    add("client_id", clientId);
    add("redirect_uri", redirectUri);
    add("response_type", QStringLiteral("code"));
    add("scope", QStringLiteral("openid email profile"));
    add("code_challenge", challenge);
    add("code_challenge_method", QStringLiteral("S256"));
    add("access_type", QStringLiteral("offline"));
    add("prompt", QStringLiteral("select_account"));
    // Ties the redirect to this request, so that a code from elsewhere is never exchanged.
    add("state", state);
    QUrl url = endpoint;
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    return url;
}

QCoro::Task<QString> GoogleDesktopSignIn::signIn()
{
    // The deadline starts before the listener and the browser launch, so time spent in the browser
    // counts against the limit.
    const QDeadlineTimer deadline(limit_);
    const QString verifier = generateCodeVerifier();
    const QString challenge = generateCodeChallenge(verifier);
    // 16 random bytes give a 22-character state.
    const QString state = base64Url(randomBytes(16));

    // Held by unique_ptr, so every exit, including a throw, destroys the listener, closing its
    // port and aborting its connections.
    auto listener = std::make_unique<RedirectListener>();
    if (!listener->listen())
        throw std::runtime_error(listener->errorString().toStdString());
    const QString redirectUri = QStringLiteral("http://127.0.0.1:") + QString::number(listener->port());

    const QUrl authUrl = authorizationUrl(endpoints_.authorization, clientId_, redirectUri, challenge, state);
    // A false result ends the sign-in before any waiting.
    if (!co_await plugins::UrlLauncher::launch(authUrl))
        throw SignInStateError("Could not open browser for Google sign-in.");

    // With a timeout, the awaited signal yields an empty optional if requestReceived does not come
    // within the remaining time.
    auto received = co_await qCoro(listener.get(), &RedirectListener::requestReceived, remaining(deadline));
    if (!received)
        throw SignInTimeoutError(kTimeoutMessage);
    auto [socket, target] = *received;

    // A form-encoded query: "+" stands for a space.
    QByteArray rawQuery = target.mid(target.indexOf('?') + 1);
    // Without "?", indexOf gives -1 and mid(0) would return the whole target, so the query is
    // cleared; "/" thus yields no parameters.
    if (!target.contains('?'))
        rawQuery.clear();
    // QUrlQuery does not read "+" as a space, so "a+b" becomes "a%20b" and decodes to "a b"; a
    // literal plus arrives as "%2B" and is unaffected.
    rawQuery.replace('+', "%20");
    const QUrlQuery query(QString::fromLatin1(rawQuery));
    auto param = [&query](const char *name) -> std::optional<QString> {
        const QString key = QString::fromLatin1(name);
        if (!query.hasQueryItem(key))
            return std::nullopt;
        return query.queryItemValue(key, QUrl::FullyDecoded);
    };
    const std::optional<QString> code = param("code");
    const std::optional<QString> error = param("error");
    // A missing state compares an empty optional with a set one and so never matches.
    const bool stateMatches = param("state") == std::optional<QString>(state);

    // The redirect's own error text wins; a code whose state does not match is shown as "state
    // mismatch".
    std::optional<QString> pageError = error;
    if (!pageError && code && !stateMatches)
        pageError = QStringLiteral("state mismatch");
    // The browser gets its page before any throw, so the user sees a result even when the sign-in
    // then fails.
    co_await answer(socket, resultPage(pageError), deadline);

    // Checked in order: Google's error, then a missing code, then the state.
    if (error)
        throw SignInStateError(("Google returned error: " + *error).toStdString());
    if (!code)
        throw SignInStateError("No authorization code received.");
    if (!stateMatches)
        throw SignInStateError("The sign-in response does not belong to this sign-in.");

    // client_secret joins the form only when it is set and non-empty.
    QByteArray form = formField("client_id", clientId_);
    if (clientSecret_ && !clientSecret_->isEmpty())
        form += '&' + formField("client_secret", *clientSecret_);
    form += '&' + formField("code", *code);
    form += '&' + formField("code_verifier", verifier);
    form += '&' + formField("grant_type", QStringLiteral("authorization_code"));
    form += '&' + formField("redirect_uri", redirectUri);

    // nam is declared before reply, so the reply is destroyed before the manager that made it.
    QNetworkAccessManager nam;
    QNetworkRequest request(endpoints_.token);
    request.setHeader(
        QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    std::unique_ptr<QNetworkReply> reply(nam.post(request, form));
    // An endpoint that accepts the connection and never answers must not hold the sign-in forever.
    if (!co_await qCoro(reply.get()).waitForFinished(remaining(deadline))) {
        // Aborted so that the request stops before the reply is destroyed.
        reply->abort();
        throw SignInTimeoutError(kTimeoutMessage);
    }
    // A missing status means no HTTP response arrived at all, so the network error text is thrown.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        throw std::runtime_error(reply->errorString().toStdString());
    const QByteArray body = reply->readAll();
    // The status and body go into the message, for example "Token exchange failed (400): {...}".
    if (status.toInt() != 200)
        throw SignInStateError(QStringLiteral("Token exchange failed (%1): %2")
                                   .arg(status.toInt())
                                   .arg(QString::fromUtf8(body))
                                   .toStdString());
    // A body that is not a JSON object, or has no string id_token, gives an empty string, which
    // the check below rejects.
    const QString idToken
        = QJsonDocument::fromJson(body).object().value(QStringLiteral("id_token")).toString();
    if (idToken.isEmpty())
        throw SignInStateError("No id_token in token response.");
    // On success the listener is released here; on a throw, the unique_ptr releases it.
    listener.reset();
    co_return idToken;
}

} // namespace norvind::app

#include "google_desktop_sign_in.moc"
