// HTTP requests to norvind-server. A request that could not even reach an instance (refused,
// unknown host, nothing accepted within the connect time-out) goes to the next address, so a dead
// instance costs one refused connection; one that reached an instance is never sent twice.
#include "firebase/remote/remote_connection.h"

#include "firebase/auth.h"
#include "firebase/logging.h"
#include "firebase/remote/wire_codec.h"

#include <QDebug>
#include <QFile>
#include <QJsonDocument>
#include <QMimeDatabase>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTimer>
#include <qcoro/qcorosignal.h>

#include <stdexcept>

namespace norvind::firebase {

// One request as send retries it over the addresses. A non-empty file makes attemptOnce PUT it
// from disk whatever the method says. The body is sent only by POST. The timeout bounds the whole
// request, and authenticated decides whether a bearer token is fetched first.
struct RemoteConnection::Call {
    QByteArray method;
    QString path; // percent-encoded where it holds names
    QByteArray body;
    QString file; // a PUT's body, read from disk as it is sent
    std::chrono::milliseconds timeout {};
    bool authenticated = true;
};

namespace {

// NotConnected means no instance took the request, so send tries the next address. Lost means an
// instance took it and the connection then broke, and Deadline means it was sent but unanswered in
// time; neither is retried.
enum class Failure { None, NotConnected, Lost, Deadline };

// status and body are set only when failure is None and an HTTP answer arrived; error holds the
// reply's error text otherwise.
struct Attempt {
    Failure failure = Failure::None;
    int status = 0;
    QByteArray body;
    QString error;
};

// Disconnects first so the lambdas of attemptOnce cannot run during the abort. It aborts a
// still-running transfer when the coroutine leaves early or throws, and uses deleteLater because
// the reply may still be inside one of its own signals.
struct ReplyDeleter {
    void operator()(QNetworkReply *reply) const
    {
        reply->disconnect();
        if (!reply->isFinished())
            reply->abort();
        reply->deleteLater();
    }
};

// Errors that prove no instance accepted the connection, so the request may go to another address
// even after it was marked sent.
bool neverReached(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
        return true;
    default:
        return false;
    }
}

// Only used when the answer has no structured error: 413 gives "invalid-argument", while 500, 418
// or a 3xx gives "internal".
QString codeOfStatus(int status)
{
    switch (status) {
    case 400:
    case 413:
        return QStringLiteral("invalid-argument");
    case 401:
        return QStringLiteral("unauthenticated");
    case 403:
        return QStringLiteral("permission-denied");
    case 404:
        return QStringLiteral("not-found");
    case 409:
        return QStringLiteral("already-exists");
    case 429:
        return QStringLiteral("resource-exhausted");
    case 499:
        return QStringLiteral("cancelled");
    case 501:
        return QStringLiteral("unimplemented");
    case 502:
    case 503:
        return QStringLiteral("unavailable");
    case 504:
        return QStringLiteral("deadline-exceeded");
    default:
        return QStringLiteral("internal");
    }
}

QUrl urlFor(const QUrl &base, const QString &path)
{
    QByteArray prefix = base.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment).toEncoded();
    while (prefix.endsWith('/'))
        prefix.chop(1);
    return QUrl::fromEncoded(prefix + path.toLatin1(), QUrl::StrictMode);
}

FirebaseException unavailable(const QString &why)
{
    return FirebaseException(QStringLiteral("unavailable"), why);
}

// One try at one address; the task's arguments are values, as it outlives the caller's frame.
QCoro::Task<Attempt> attemptOnce(QNetworkAccessManager *network, QNetworkRequest request, QByteArray method,
    QByteArray body, QString file, RemoteTimeouts timeouts, std::chrono::milliseconds timeout)
{
    // Declared before the reply so it is destroyed after the reply that streams from it.
    std::unique_ptr<QFile> source;
    QNetworkReply *raw = nullptr;
    if (!file.isEmpty()) {
        source = std::make_unique<QFile>(file);
        if (!source->open(QIODevice::ReadOnly))
            throw FirebaseException(
                QStringLiteral("invalid-argument"), QStringLiteral("cannot read %1").arg(file));
        request.setHeader(QNetworkRequest::ContentLengthHeader, source->size());
        // The file's own type (by its content, then its name): the server serves audio as itself.
        request.setHeader(
            QNetworkRequest::ContentTypeHeader, QMimeDatabase().mimeTypeForFile(file).name().toLatin1());
        raw = network->put(request, source.get());
    } else if (method == "DELETE") {
        raw = network->deleteResource(request);
    } else {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        raw = network->post(request, body);
    }
    std::unique_ptr<QNetworkReply, ReplyDeleter> reply(raw);

    // The request counts as sent once Qt reports it sent, answer headers arrive, or any upload
    // bytes go out. The state is shared because the reply's lambdas and this frame both read it.
    struct State {
        bool sent = false;
        Failure failure = Failure::None;
    };
    auto state = std::make_shared<State>();
    QNetworkReply *r = reply.get();
    const auto markSent = [state] { state->sent = true; };
    QObject::connect(r, &QNetworkReply::requestSent, r, markSent);
    QObject::connect(r, &QNetworkReply::metaDataChanged, r, markSent);
    QObject::connect(r, &QNetworkReply::uploadProgress, r, [state](qint64 sent, qint64) {
        if (sent > 0)
            state->sent = true;
    });
    // Both timers live in the coroutine frame, so returning stops them. They abort only an
    // unfinished reply and record why before finished is emitted.
    QTimer connectTimer;
    connectTimer.setSingleShot(true);
    QObject::connect(&connectTimer, &QTimer::timeout, r, [state, r] {
        if (!state->sent && !r->isFinished()) {
            state->failure = Failure::NotConnected;
            r->abort();
        }
    });
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, r, [state, r] {
        if (!r->isFinished()) {
            state->failure = state->sent ? Failure::Deadline : Failure::NotConnected;
            r->abort();
        }
    });
    // Capped at the deadline so the connect check never outlasts the whole request time-out.
    connectTimer.start(std::min(timeouts.connect, timeout));
    deadline.start(timeout);
    // A reply that already failed before this point has emitted finished already, so awaiting it
    // would never resume.
    if (!r->isFinished()) {
        auto finished = qCoro(r, &QNetworkReply::finished);
        co_await finished;
    }

    Attempt attempt;
    attempt.failure = state->failure;
    // An abort from a timer wins over the aborted reply's own error text.
    if (attempt.failure != Failure::None)
        co_return attempt;
    // Any HTTP status, even 4xx or 5xx, means an instance answered; send interprets it.
    const QVariant status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid()) {
        attempt.status = status.toInt();
        attempt.body = r->readAll();
        co_return attempt;
    }
    attempt.error = r->errorString();
    // Without a status, the request is retried elsewhere only if it never reached an instance or
    // was never sent; otherwise it was lost.
    attempt.failure = neverReached(r->error()) || !state->sent ? Failure::NotConnected : Failure::Lost;
    co_return attempt;
}

} // namespace

// Every address must pass isServerAddress. Redirects are not followed, so a 3xx answer ends up
// outside 2xx and send turns it into an error.
RemoteConnection::RemoteConnection(QList<QUrl> addresses, QObject *parent)
    : QObject(parent)
    , addresses_(std::move(addresses))
    , network_(std::make_unique<QNetworkAccessManager>())
{
    if (addresses_.isEmpty())
        throw std::invalid_argument("no server address");
    for (const QUrl &address : std::as_const(addresses_))
        if (!isServerAddress(address.toString()))
            throw std::invalid_argument("a server address must be an http or https address with a host");
    network_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

RemoteConnection::~RemoteConnection() = default;

bool RemoteConnection::isServerAddress(const QString &text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty()
        && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}

QList<QUrl> RemoteConnection::parseAddresses(const QString &text)
{
    static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
    QList<QUrl> out;
    for (const QString &part : text.split(separators, Qt::SkipEmptyParts))
        if (isServerAddress(part))
            out.append(QUrl(part, QUrl::StrictMode));
    return out;
}

void RemoteConnection::failOver()
{
    // Wraps round: with three addresses, 2 goes to 0. The constructor guarantees at least one
    // address, so the divisor is never zero.
    current_ = (current_ + 1) % addresses_.size();
}

// With no source the request goes out anonymous. The identity service's errors become
// "unavailable" for a network failure and "unauthenticated" otherwise; other exceptions pass
// through.
QCoro::Task<QString> RemoteConnection::bearerToken() const
{
    if (!tokenSource_)
        co_return QString();
    try {
        QCoro::Task<QString> fetching = tokenSource_();
        co_return co_await fetching;
    } catch (const FirebaseAuthException &error) {
        if (error.code() == QLatin1String("network-request-failed"))
            throw unavailable(error.message());
        throw FirebaseException(QStringLiteral("unauthenticated"), error.message());
    }
}

// A body that is not JSON, or lacks an error object with a string code, falls back to the status.
FirebaseException RemoteConnection::errorOf(int status, const QByteArray &body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    const QJsonValue error = document.object().value(QStringLiteral("error"));
    if (error.isObject() && error.toObject().value(QStringLiteral("code")).isString())
        return wire::decodeError(error.toObject());
    return FirebaseException(codeOfStatus(status), QStringLiteral("the server answered %1").arg(status));
}

// The body is sent as compact JSON, with the request time-out unless one is given.
QCoro::Task<QJsonObject> RemoteConnection::post(
    QString path, QJsonObject body, std::optional<std::chrono::milliseconds> timeout, bool authenticated)
{
    Call call;
    call.method = "POST";
    call.path = std::move(path);
    call.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    call.timeout = timeout.value_or(timeouts_.request);
    call.authenticated = authenticated;
    return send(std::move(call));
}

QCoro::Task<QJsonObject> RemoteConnection::putFile(QString path, QString localFile)
{
    Call call;
    call.method = "PUT";
    call.path = std::move(path);
    call.file = std::move(localFile);
    call.timeout = timeouts_.request;
    return send(std::move(call));
}

QCoro::Task<QJsonObject> RemoteConnection::deleteResource(QString path)
{
    Call call;
    call.method = "DELETE";
    call.path = std::move(path);
    call.timeout = timeouts_.request;
    return send(std::move(call));
}

// The token is fetched once, before any address is tried, so every address gets the same token.
// Each address is tried at most once, starting from the current one.
QCoro::Task<QJsonObject> RemoteConnection::send(Call call)
{
    QString token;
    if (call.authenticated) {
        QCoro::Task<QString> fetching = bearerToken();
        token = co_await fetching;
    }
    QString lastError;
    for (qsizetype tried = 0; tried < addresses_.size(); ++tried) {
        const QUrl address = currentAddress();
        QNetworkRequest request(urlFor(address, call.path));
        // Zero turns off Qt's transfer time-out, so only the connect and deadline timers apply.
        request.setTransferTimeout(0); // the time-outs are this class's own
        if (!token.isEmpty())
            request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        request.setRawHeader("Accept", "application/json");
        QCoro::Task<Attempt> attempting = attemptOnce(
            network_.get(), request, call.method, call.body, call.file, timeouts_, call.timeout);
        const Attempt attempt = co_await attempting;
        switch (attempt.failure) {
        case Failure::NotConnected:
            qCInfo(lcFirebase).noquote()
                << "server" << address.toDisplayString()
                << "not reached:" << (attempt.error.isEmpty() ? QStringLiteral("no answer") : attempt.error);
            lastError = attempt.error;
            // Moves on only if current_ still names this address. When two requests both fail on
            // address 0, the first moves to 1 and the second leaves it there instead of skipping
            // 1.
            if (addresses_.at(current_) == address)
                failOver();
            continue;
        case Failure::Lost:
            throw unavailable(QStringLiteral("the connection to the server was lost: %1").arg(attempt.error));
        case Failure::Deadline:
            throw FirebaseException(QStringLiteral("deadline-exceeded"), QStringLiteral("DEADLINE_EXCEEDED"));
        case Failure::None:
            break;
        }
        // A refused token also emits tokenRefused so the identity service can renew it. This
        // request is still thrown, not repeated.
        if (attempt.status < 200 || attempt.status > 299) {
            FirebaseException error = errorOf(attempt.status, attempt.body);
            if (!token.isEmpty() && error.code() == QLatin1String("unauthenticated"))
                Q_EMIT tokenRefused();
            throw error;
        }
        // A 2xx with an empty body, such as 204, answers an empty object.
        if (attempt.body.trimmed().isEmpty())
            co_return QJsonObject();
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(attempt.body, &parseError);
        // An array or unparsable text is rejected; the parse error's detail is not reported.
        if (!document.isObject())
            throw FirebaseException(
                QStringLiteral("internal"), QStringLiteral("the server's answer is not a JSON object"));
        co_return document.object();
    }
    // Reached only when every address failed to connect; the message carries the last attempt's
    // error.
    throw unavailable(lastError.isEmpty()
            ? QStringLiteral("the server cannot be reached")
            : QStringLiteral("the server cannot be reached: %1").arg(lastError));
}

} // namespace norvind::firebase
