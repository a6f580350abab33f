// Live listening over a client's WebSocket.
#include "listen_session.h"

#include "client_error.h"
#include "logging.h"
#include "message_hub.h"
#include "websocket.h"

#include <community/community_rules.h>
#include <firebase/published_messages.h>
#include <firebase/remote/wire_codec.h>

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>

#include <algorithm>
#include <limits>

namespace norvind::server {

using firebase::FirebaseException;

namespace {

// Snapshots wait while more than this the client has not taken is queued: a client slower than the
// changes gets each listener's newest snapshot, not every one in between, and its connection holds
// one snapshot per listener at most, not a backlog of outdated ones.
constexpr qint64 kHoldSnapshotsBytes = 64 * 1024;

} // namespace

// Makes this session the owner of the socket and wires the socket's signals to it before any
// message can arrive. Until a token is verified, rate limiting and query turns are keyed by the
// client string the socket reports.
ListenSession::ListenSession(WebSocket *socket, Services &services, QObject *parent)
    : QObject(parent)
    , socket_(socket)
    , services_(services)
{
    // With the socket as its child, deleting the session through deleteLater on close also
    // destroys the socket.
    socket_->setParent(this);
    // Once a verified caller exists, its uid replaces this key in onMessage and listen.
    rateKey_ = socket_->client();
    connect(socket_, &WebSocket::textMessage, this,
        [this](const QByteArray &text) { onMessage(QString::fromUtf8(text)); });
    // A binary frame gets an invalid-argument error with no id, and the connection stays open.
    connect(socket_, &WebSocket::binaryMessage, this, [this] {
        sendError(std::nullopt,
            FirebaseException(QStringLiteral("invalid-argument"), QStringLiteral("Messages are JSON text.")),
            QStringLiteral("a binary message"));
    });
    // Its listeners end with the connection, also one closed for not taking its messages.
    connect(socket_, &WebSocket::closed, this, &QObject::deleteLater);
    // Each time the socket reports written data, its queue may have dropped under the hold bound,
    // so held snapshots get another chance to go out.
    connect(socket_, &WebSocket::written, this, &ListenSession::sendHeld);
    // This timer fires only once. onMessage stops it at the first auth, listen or subscribe
    // message; otherwise it closes the connection after webSocketIdentifyMs.
    unidentified_.setSingleShot(true);
    connect(&unidentified_, &QTimer::timeout, this, [this] {
        qCInfo(lcServer).noquote() << "closing the WebSocket of" << socket_->client()
                                   << "that neither authenticated nor listened";
        socket_->close(WebSocket::PolicyViolation, "no auth, listen or subscribe message in time");
    });
    unidentified_.start(services_.limits.webSocketIdentifyMs);
    // setCaller starts this single-shot timer for the token's remaining lifetime. When it fires,
    // the connection goes on anonymous and is told why.
    expiry_.setSingleShot(true);
    connect(&expiry_, &QTimer::timeout, this,
        [this] { endCaller(QStringLiteral("The ID token has expired; send a fresh one.")); });
    // Revocation notices are followed only when an identity service is configured. onRevoked
    // ignores notices that do not concern this connection's caller.
    if (services_.identity)
        connect(
            &services_.identity->revocations(), &TokenRevocations::revoked, this, &ListenSession::onRevoked);
}

// Leaving the hub and removing every store listener here means that no subscription or snapshot
// callback that captured this session runs after it is gone.
ListenSession::~ListenSession()
{
    // The store listeners are removed below, one by one, by the store ids kept in listeners_.
    if (services_.messages)
        services_.messages->leave(this);
    for (const Listener &listener : std::as_const(listeners_))
        services_.store->removeListener(listener.storeId);
}

// Goes straight to the socket as one compact text frame, without the hold that sendSnapshot
// applies. Such a message can therefore go out ahead of snapshots that are still held.
void ListenSession::send(const QJsonObject &message)
{
    socket_->sendText(QJsonDocument(message).toJson(QJsonDocument::Compact));
}

// The cache lives in services_, which all sessions share. When one store result reaches many
// listeners, the result is encoded once and the other calls return the cached bytes. The returned
// reference stays valid until a call with a different list replaces the cache.
const QByteArray &ListenSession::encodedDocuments(const QList<firebase::RawDocument> &docs)
{
    EncodedSnapshot &last = services_.lastSnapshot;
    // An empty cache means nothing has been encoded yet. The comparison uses the list's shared
    // buffer and size, not its contents, so an equal list held in other storage is encoded again.
    if (last.json.isEmpty() || last.docs.constData() != docs.constData() || last.docs.size() != docs.size()) {
        QJsonArray out;
        for (const firebase::RawDocument &doc : docs)
            out.append(firebase::wire::encodeDocument(doc));
        // Keeping a copy of the list keeps its buffer alive. That buffer's address therefore
        // cannot be reused by a different list while the cache is matched against it.
        last.docs = docs;
        last.json = QJsonDocument(out).toJson(QJsonDocument::Compact);
    }
    return last.json;
}

void ListenSession::sendSnapshot(qint64 id, const char *field, const QByteArray &body)
{
    // For listener 7 with field "documents", head is {"type":"snapshot","id":7,"documents": and
    // the closing brace is added when the snapshot is sent.
    QByteArray head = R"({"type":"snapshot","id":)" + QByteArray::number(id) + ",\"" + field + "\":";
    // The snapshot goes out at once only when nothing is held and at most 64 KiB is queued. With
    // 70,000 bytes queued, or with any snapshot already held, it is held instead, so newer
    // snapshots never overtake older ones.
    if (held_.isEmpty() && socket_->bytesToWrite() <= kHoldSnapshotsBytes) {
        socket_->sendText(head + body + '}');
        return;
    }
    // operator[] creates an empty entry for a new id. The empty head marks that entry, and it
    // joins heldOrder_. A snapshot that replaces an older one keeps the older one's place, and the
    // older one's bytes move from heldBytes_ to replacedBytes_.
    HeldSnapshot &held = held_[id];
    if (held.head.isEmpty()) {
        heldOrder_.append(id);
    } else {
        heldBytes_ -= held.size();
        replacedBytes_ += held.size();
    }
    held = { std::move(head), body };
    heldBytes_ += held.size();
    // A client that takes nothing is closed once what it was due, sent or not, passes the bound.
    socket_->closeIfUntaken(socket_->bytesToWrite() + heldBytes_ + replacedBytes_);
}

// Sends held snapshots in the order they were first held. Each send grows bytesToWrite, so the
// loop stops as soon as the queue passes 64 KiB again or the socket closes.
void ListenSession::sendHeld()
{
    while (!heldOrder_.isEmpty() && socket_->isOpen() && socket_->bytesToWrite() <= kHoldSnapshotsBytes) {
        // take() removes the entry from held_ while takeFirst() removes its id from heldOrder_,
        // which keeps the two in step.
        const HeldSnapshot held = held_.take(heldOrder_.takeFirst());
        heldBytes_ -= held.size();
        socket_->sendText(held.head + held.body + '}');
    }
    // Once nothing is held, the client has caught up, and the replaced bytes no longer count
    // toward its bound.
    if (heldOrder_.isEmpty())
        replacedBytes_ = 0;
}

// Discards the held snapshot of a listener that ends or starts again, so that no outdated snapshot
// goes out under its id. An unknown id changes nothing.
void ListenSession::dropHeld(qint64 id)
{
    const auto it = held_.find(id);
    if (it == held_.end())
        return;
    heldBytes_ -= it->size();
    held_.erase(it);
    heldOrder_.removeOne(id);
    if (heldOrder_.isEmpty())
        replacedBytes_ = 0;
}

void ListenSession::sendError(std::optional<qint64> id, const std::exception &error, const QString &what)
{
    // The type and id keys are inserted after encoding, so they replace any keys of the same name.
    // An error with no id concerns the connection rather than a listener.
    QJsonObject message = firebase::wire::encodeError(clientError(error, what));
    message.insert(QStringLiteral("type"), QStringLiteral("error"));
    if (id)
        message.insert(QStringLiteral("id"), *id);
    send(message);
}

// Every text message first passes the rate limiter, even a malformed one, and is then parsed, has
// its id checked and is dispatched. Any exception becomes an error message, which carries the id
// only if the id was read before the failure.
void ListenSession::onMessage(const QString &text)
{
    std::optional<qint64> id;
    try {
        if (!services_.rateLimiter->allow(caller_ ? caller_->uid : rateKey_))
            throw FirebaseException(
                QStringLiteral("resource-exhausted"), QStringLiteral("Too many requests; slow down."));
        QJsonParseError parseError {};
        const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &parseError);
        if (parseError.error != QJsonParseError::NoError || !doc.isObject())
            throw FirebaseException(
                QStringLiteral("invalid-argument"), QStringLiteral("A message is one JSON object."));
        const QJsonObject message = doc.object();
        const QString type = message.value(QStringLiteral("type")).toString();
        if (message.contains(QStringLiteral("id"))) {
            const QJsonValue value = message.value(QStringLiteral("id"));
            // The id must be a JSON number with an integral value: 3 passes, while 3.5 and "3" are
            // refused.
            if (!value.isDouble() || value.toDouble() != double(value.toInteger()))
                throw FirebaseException(
                    QStringLiteral("invalid-argument"), QStringLiteral("\"id\" must be an integer."));
            // The id is set before dispatch, so errors thrown by the handlers are reported under
            // it.
            id = value.toInteger();
        }
        // Anonymous clients too say so ("auth" without a token): a connection that names no
        // intent is closed by the timer.
        if (type == QLatin1String("auth") || type == QLatin1String("listen")
            || type == QLatin1String("subscribe"))
            unidentified_.stop();
        // listen and unlisten without an id fall through to the unknown-message error. The
        // identify timer has already stopped by then.
        if (type == QLatin1String("auth")) {
            authenticate(message);
        } else if (type == QLatin1String("listen") && id) {
            listen(*id, message);
        } else if (type == QLatin1String("unlisten") && id) {
            unlisten(*id);
        } else if (type == QLatin1String("subscribe")) {
            subscribe(message);
        } else if (type == QLatin1String("unsubscribe")) {
            unsubscribe(message);
        } else {
            throw FirebaseException(QStringLiteral("invalid-argument"),
                QStringLiteral("Unknown message; expected auth, listen or unlisten with an id, subscribe or "
                               "unsubscribe."));
        }
    } catch (const std::exception &error) {
        sendError(id, error, QStringLiteral("a WebSocket message"));
    }
}

void ListenSession::authenticate(const QJsonObject &message)
{
    // With no token, or a null one, caller stays empty and the connection becomes anonymous. A
    // token that is not a string leaves the current caller as it was.
    std::optional<firebase::CallerIdentity> caller;
    QByteArray presented;
    const QJsonValue token = message.value(QStringLiteral("token"));
    if (!token.isUndefined() && !token.isNull()) {
        if (!token.isString())
            throw FirebaseException(
                QStringLiteral("invalid-argument"), QStringLiteral("\"token\" must be a text."));
        presented = token.toString().toUtf8();
        try {
            caller = services_.identity->verify(presented);
        } catch (const FirebaseException &) {
            // A refused token leaves the connection anonymous, and says so.
            setCaller(std::nullopt, {});
            // The rethrown error reaches onMessage, which reports it after the connection has
            // already gone anonymous.
            throw;
        }
    }
    setCaller(caller, presented);
}

void ListenSession::setCaller(std::optional<firebase::CallerIdentity> caller, QByteArray token)
{
    // The expiry timer restarts even when the caller compares equal, so a fresh token for the same
    // caller renews the deadline. For example, an exp claim one hour ahead gives 3,600,000 ms.
    token_ = std::move(token);
    expiry_.stop();
    if (caller) {
        const qint64 left = caller->claims.value(QStringLiteral("exp")).toLongLong() * 1000
            - QDateTime::currentMSecsSinceEpoch();
        // A past exp gives a negative value, which is clamped to 0, so the timer fires at once.
        // The upper clamp keeps the value in range for QTimer's int milliseconds.
        expiry_.start(int(std::clamp<qint64>(left, 0, std::numeric_limits<int>::max())));
    }
    // A caller that compares equal keeps its listeners running untouched.
    if (caller == caller_)
        return;
    caller_ = std::move(caller);
    // The listeners now run for the new caller: each starts again and sends a fresh snapshot, or
    // ends with the error the new caller gets.
    const QList<qint64> ids = listeners_.keys();
    // The ids are copied first because listen() erases each entry and inserts it again. A listener
    // that fails here has already been removed by the unlisten inside listen, and its error goes
    // out under its id.
    for (qint64 id : ids) {
        try {
            listen(id, listeners_.value(id).request);
        } catch (const std::exception &error) {
            sendError(id, error, QStringLiteral("a live listener"));
        }
    }
}

void ListenSession::endCaller(const QString &why)
{
    // When the connection is already anonymous, a late expiry or revocation sends nothing.
    if (!caller_)
        return;
    setCaller(std::nullopt, {});
    sendError(std::nullopt, FirebaseException(QStringLiteral("unauthenticated"), why),
        QStringLiteral("an ended sign-in"));
}

void ListenSession::onRevoked(const QString &subject)
{
    if (!caller_)
        return;
    // An empty subject concerns every caller. Otherwise the subject must be this user's subject or
    // this session's sid subject.
    const QString sessionId = caller_->claims.value(QStringLiteral("sid")).toString();
    if (!subject.isEmpty() && subject != TokenRevocations::userSubject(caller_->uid)
        && (sessionId.isEmpty() || subject != TokenRevocations::sessionSubject(sessionId)))
        return;
    // The token is verified again instead of being ended outright, so only a token the revocation
    // actually covers ends the caller.
    try {
        services_.identity->verify(token_);
    } catch (const FirebaseException &) {
        endCaller(QStringLiteral("The ID token has been revoked; sign in again or send a fresh one."));
    }
}

void ListenSession::listen(qint64 id, const QJsonObject &message)
{
    // Replacing the listener first means a listen that reuses an id is not counted against the
    // limit. With a limit of 100 and 100 listeners, a listen that reuses one of their ids passes.
    unlisten(id);
    if (listeners_.size() >= services_.limits.maxListenersPerConnection)
        throw FirebaseException(QStringLiteral("resource-exhausted"),
            QStringLiteral("At most %1 listeners per connection.")
                .arg(services_.limits.maxListenersPerConnection));
    // A listener ends with unlisten or with its connection, not through "abandoned". Its query's
    // runs take turns per caller as queries do (per verified caller, else per client address).
    const firebase::RequestContext context { caller_, false, nullptr, caller_ ? caller_->uid : rateKey_ };
    // The store calls this when a listener fails. The listener and its held snapshot go before the
    // error is sent.
    auto onError = [this, id](const FirebaseException &error) {
        listeners_.remove(id);
        dropHeld(id);
        sendError(id, error, QStringLiteral("a live listener"));
    };
    Listener listener;
    listener.request = message;
    // When a message names both a query and a document, the query is used.
    if (message.value(QStringLiteral("query")).isObject()) {
        const firebase::QuerySpec query
            = firebase::wire::decodeQuery(message.value(QStringLiteral("query")).toObject());
        listener.storeId = services_.store->listenQuery(
            context, query, this,
            [this, id](const QList<firebase::RawDocument> &docs) {
                // Query snapshots go through the shared cache, so listeners that get the same
                // result share one encoding.
                sendSnapshot(id, "documents", encodedDocuments(docs));
            },
            onError);
    } else if (message.value(QStringLiteral("document")).isString()) {
        listener.storeId = services_.store->listenDocument(
            context, message.value(QStringLiteral("document")).toString(), this,
            [this, id](const firebase::RawDocument &doc) {
                sendSnapshot(id, "document",
                    QJsonDocument(firebase::wire::encodeDocument(doc)).toJson(QJsonDocument::Compact));
            },
            onError);
    } else {
        throw FirebaseException(QStringLiteral("invalid-argument"),
            QStringLiteral("A listen message names a \"query\" or a \"document\"."));
    }
    // A listener refused at once (a bad path, the read rule) has already reported its error.
    if (services_.store->isListenerActive(listener.storeId))
        listeners_.insert(id, listener);
}

// An unknown id is ignored. The held snapshot is dropped even when no listener exists under that
// id.
void ListenSession::unlisten(qint64 id)
{
    dropHeld(id);
    const auto it = listeners_.find(id);
    if (it == listeners_.end())
        return;
    services_.store->removeListener(it->storeId);
    listeners_.erase(it);
}

namespace {

// Accepts only an array of strings, each of which must pass checkTopic. An empty array gives an
// empty list, and duplicates are removed while the first occurrence keeps its place.
QStringList topicsOf(const QJsonObject &message)
{
    const QJsonValue value = message.value(QStringLiteral("topics"));
    if (!value.isArray())
        throw FirebaseException(
            QStringLiteral("invalid-argument"), QStringLiteral("\"topics\" must be a list of topic names."));
    QStringList topics;
    for (const QJsonValue &topic : value.toArray()) {
        if (!topic.isString())
            throw FirebaseException(QStringLiteral("invalid-argument"),
                QStringLiteral("\"topics\" must be a list of topic names."));
        firebase::checkTopic(topic.toString());
        topics.append(topic.toString());
    }
    topics.removeDuplicates();
    return topics;
}

// A user's own topic carries what happens to that user's contributions: only the user, signed in
// with the verified address whose digest names it, may follow it.
bool mayFollow(const std::optional<firebase::CallerIdentity> &caller, const QString &topic)
{
    // Topics without the "user_" prefix are open to every connection, anonymous ones included.
    if (!topic.startsWith(QLatin1String("user_")))
        return true;
    if (!caller)
        return false;
    const QString address = backend::community::verifiedAddress(*caller);
    // A caller without a verified address is refused any user topic.
    return !address.isEmpty() && firebase::userTopic(address) == topic;
}

} // namespace

// Every topic is checked before any is subscribed, so a single refused topic refuses the whole
// message and changes nothing.
void ListenSession::subscribe(const QJsonObject &message)
{
    if (!services_.messages)
        throw FirebaseException(QStringLiteral("unimplemented"), QStringLiteral("No messaging here."));
    const QStringList topics = topicsOf(message);
    for (const QString &topic : topics)
        if (!mayFollow(caller_, topic))
            throw FirebaseException(QStringLiteral("permission-denied"),
                QStringLiteral("Only the signed-in owner of a user's topic may follow it."));
    std::optional<qint64> since;
    if (message.contains(QStringLiteral("since"))) {
        const QJsonValue value = message.value(QStringLiteral("since"));
        if (!value.isDouble() || value.toDouble() != double(value.toInteger()))
            throw FirebaseException(
                QStringLiteral("invalid-argument"), QStringLiteral("\"since\" must be a time in ms."));
        since = value.toInteger();
    }
    // The limit counts the union of the current and the new topics. For example, 48 current topics
    // plus 3 requested, one of which is already followed, give 50.
    QSet<QString> after = services_.messages->topics(this);
    after.unite(QSet<QString>(topics.cbegin(), topics.cend()));
    if (after.size() > services_.limits.maxTopicsPerConnection)
        throw FirebaseException(QStringLiteral("resource-exhausted"),
            QStringLiteral("At most %1 topics per connection.").arg(services_.limits.maxTopicsPerConnection));
    // Subscribed before the catch-up is read: a message is then sent live, or found by the catch-up,
    // or both (the client knows it by its id).
    // A user's own topic reaches the connection only while its caller is that user: a token
    // refused, expired or revoked (until the program signs in again) or another user hears nothing.
    services_.messages->subscribe(this, topics, [this](const QString &topic, const QString &text) {
        // Checked again at delivery against the caller of that moment, so a caller who changed or
        // ended stops hearing its old user topic.
        if (mayFollow(caller_, topic))
            socket_->sendText(text.toUtf8());
    });
    // The catch-up is not awaited: subscribe returns while the catch-up runs on.
    catchUp(topics, since);
}

// The topics are taken by value because the coroutine outlives the message that started it. self
// turns null if the session is deleted during the await, and after the await, members are touched
// only when self is still set.
QCoro::Task<> ListenSession::catchUp(QStringList topics, std::optional<qint64> since)
{
    QPointer<ListenSession> self(this);
    if (since) {
        QList<firebase::RemoteMessage> missed;
        try {
            QCoro::Task<QList<firebase::RemoteMessage>> reading
                = firebase::recentMessages(firebase::FirestoreAccess::store(services_.store, true), topics,
                    QDateTime::fromMSecsSinceEpoch(*since, Qt::UTC));
            missed = co_await reading;
        } catch (const std::exception &error) {
            if (self)
                sendError(std::nullopt, error, QStringLiteral("a topic catch-up"));
            co_return;
        }
        if (!self)
            co_return;
        // Without a since value, no catch-up is read, and only the subscribed confirmation is
        // sent.
        for (const firebase::RemoteMessage &message : std::as_const(missed))
            send({ { QStringLiteral("type"), QStringLiteral("message") },
                { QStringLiteral("message"), firebase::encodeMessage(message) } });
    }
    // Everything of these topics up to now has been sent (or is on its way live).
    send({ { QStringLiteral("type"), QStringLiteral("subscribed") },
        { QStringLiteral("topics"), QJsonArray::fromStringList(topics) },
        { QStringLiteral("time"), QDateTime::currentMSecsSinceEpoch() } });
}

void ListenSession::unsubscribe(const QJsonObject &message)
{
    // Without a message hub, unsubscribe does nothing and sends no error, and the topics are not
    // even checked.
    if (services_.messages)
        services_.messages->unsubscribe(this, topicsOf(message));
}

} // namespace norvind::server
