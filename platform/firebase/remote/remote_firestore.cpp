// The remote document store: each request is one call of the server's document API; what can be
// refused before sending (paths, field names, value types) is refused here with the embedded
// store's own checks, so a bad request fails alike on both backends.
#include "firebase/remote/remote_firestore.h"

#include "firebase/document_codec.h"
#include "firebase/remote/wire_codec.h"

#include <QJsonArray>

#include <stdexcept>

namespace norvind::firebase {

namespace {

// Checks the collection path and then each filter, one at a time, as if it were a one-field plain
// write. A bad filter field name or value type is therefore refused here in the same way a write
// would refuse it, before anything is sent.
void checkQuery(const QuerySpec &query, bool privileged)
{
    codec::checkPath(query.collection, codec::PathKind::Collection, privileged);
    for (const Query::Filter &filter : query.filters)
        codec::checkWriteData({ { filter.field, filter.value } }, false);
}

// A value that is not an array yields an empty list. A FirebaseException from decoding an item
// propagates, and deliver() catches it to end the listener.
QList<RawDocument> documentsOf(const QJsonValue &value)
{
    QList<RawDocument> out;
    for (const auto &item : value.toArray())
        out.append(wire::decodeDocument(item.toObject()));
    return out;
}

} // namespace

RemoteFirestore::RemoteFirestore(std::shared_ptr<RemoteConnection> connection, QObject *parent)
    : QObject(parent)
    , connection_(std::move(connection))
    , channel_(connection_)
{
    connect(&channel_, &RemoteListenChannel::unreachable, this, [this](const QString &why) {
        // Only listeners still waiting for their first answer fail; the others keep what they
        // showed and resume when the server is back.
        QList<quint64> waiting;
        // The ids are gathered first because fail() removes entries from listeners_, which would
        // break an iteration still running over it.
        for (auto it = listeners_.cbegin(); it != listeners_.cend(); ++it)
            if (!it->delivered)
                waiting.append(it.key());
        for (const quint64 id : waiting)
            fail(id, FirebaseException(QStringLiteral("unavailable"), why));
    });
}

RemoteFirestore::~RemoteFirestore() = default;

QCoro::Task<RawDocument> RemoteFirestore::getDocument(RequestContext context, QString path)
{
    // An invalid path throws here, so no request reaches the server.
    codec::checkPath(path, codec::PathKind::Document, context.privileged);
    QCoro::Task<QJsonObject> asking = connection_->post(
        QStringLiteral("/v1/documents/get"), QJsonObject { { QStringLiteral("path"), path } });
    const QJsonObject answer = co_await asking;
    // An answer without "document" decodes an empty object.
    RawDocument document = wire::decodeDocument(answer.value(QStringLiteral("document")).toObject());
    co_return document;
}

QCoro::Task<QList<RawDocument>> RemoteFirestore::runQuery(RequestContext context, QuerySpec query)
{
    checkQuery(query, context.privileged);
    QCoro::Task<QJsonObject> asking = connection_->post(QStringLiteral("/v1/documents/query"),
        QJsonObject { { QStringLiteral("query"), wire::encodeQuery(query) } });
    const QJsonObject answer = co_await asking;
    co_return documentsOf(answer.value(QStringLiteral("documents")));
}

QCoro::Task<qint64> RemoteFirestore::countQuery(RequestContext context, QuerySpec query)
{
    checkQuery(query, context.privileged);
    QCoro::Task<QJsonObject> asking = connection_->post(QStringLiteral("/v1/documents/count"),
        QJsonObject { { QStringLiteral("query"), wire::encodeQuery(query) } });
    const QJsonObject answer = co_await asking;
    // A missing or non-numeric "count" gives 0.
    co_return answer.value(QStringLiteral("count")).toInteger();
}

QCoro::Task<WriteOutcome> RemoteFirestore::write(RequestContext context, WriteRequest request)
{
    codec::checkPath(request.path, codec::PathKind::Document, context.privileged);
    // This kind is refused before the data check and before any request is sent.
    if (request.kind == WriteKind::DeleteTree)
        throw FirebaseException(QStringLiteral("unimplemented"),
            QStringLiteral("a deletion with everything under it runs in the server only"));
    // A Delete carries no data to check. The second argument is true only for Merge and Update.
    if (request.kind != WriteKind::Delete)
        codec::checkWriteData(
            request.data, request.kind == WriteKind::Merge || request.kind == WriteKind::Update);
    QCoro::Task<QJsonObject> asking
        = connection_->post(QStringLiteral("/v1/documents/write"), wire::encodeWrite(request));
    // Only a failure of the post matters here, and it propagates as an exception; the answer's
    // body is not read.
    co_await asking;
    // What the write changed is known to the server's triggers only.
    co_return WriteOutcome {};
}

quint64 RemoteFirestore::listenQuery(
    RequestContext context, QuerySpec query, QObject *receiver, QueryCallback onNext, ErrorCallback onError)
{
    checkQuery(query, context.privileged);
    Listener listener;
    listener.onQuery = std::move(onNext);
    listener.onError = std::move(onError);
    return listen(
        QJsonObject { { QStringLiteral("query"), wire::encodeQuery(query) } }, receiver, std::move(listener));
}

quint64 RemoteFirestore::listenDocument(
    RequestContext context, QString path, QObject *receiver, DocumentCallback onNext, ErrorCallback onError)
{
    codec::checkPath(path, codec::PathKind::Document, context.privileged);
    Listener listener;
    listener.onDocument = std::move(onNext);
    listener.onError = std::move(onError);
    return listen(QJsonObject { { QStringLiteral("document"), path } }, receiver, std::move(listener));
}

// Stores the receiver both as a QPointer and as a flag. Together they tell "no receiver given"
// apart from "receiver destroyed", because both leave the pointer null.
quint64 RemoteFirestore::listen(QJsonObject target, QObject *receiver, Listener listener)
{
    listener.receiver = receiver;
    listener.hasReceiver = receiver != nullptr;
    // The id is the channel's; the handler finds the listener through it once listen() returned.
    auto id = std::make_shared<quint64>(0);
    *id = channel_.listen(
        std::move(target), [this, id](const QJsonObject &message) { deliver(*id, message); });
    // The listener is stored under the channel's id. Its entry already exists when the channel
    // first calls the handler, since the handler runs only after a server message arrives.
    listeners_.emplace(*id, std::move(listener));
    // The receiver's destruction removes the listener, so its callbacks never run on a destroyed
    // object.
    if (receiver)
        connect(receiver, &QObject::destroyed, this, [this, key = *id] { removeListener(key); });
    return *id;
}

void RemoteFirestore::deliver(quint64 id, const QJsonObject &message)
{
    auto it = listeners_.find(id);
    if (it == listeners_.end())
        return;
    // The receiver is gone but its destroyed signal has not reached removeListener yet, so the
    // listener ends silently.
    if (it->hasReceiver && !it->receiver) {
        removeListener(id);
        return;
    }
    // The channel has already dropped an errored listener from its own tables before calling this
    // handler. The unlisten inside fail() then finds nothing and sends nothing.
    if (message.value(QStringLiteral("type")).toString() == QLatin1String("error")) {
        fail(id, wire::decodeError(message));
        return;
    }
    QList<RawDocument> documents;
    // An undecodable snapshot ends the listener through its error callback rather than delivering
    // a partial result.
    try {
        if (it->onDocument)
            documents = { wire::decodeDocument(message.value(QStringLiteral("document")).toObject()) };
        else
            documents = documentsOf(message.value(QStringLiteral("documents")));
    } catch (const FirebaseException &error) {
        fail(id, error);
        return;
    }
    // This relies on RawDocument equality. For example, the same two documents resent after a
    // reconnection give equal lists, so nothing is delivered.
    if (it->delivered && documents == it->last)
        return; // the same answer again after a reconnection
    it->delivered = true;
    it->last = documents;
    // Copies: the callback may end this listener or start others.
    if (it->onDocument) {
        const DocumentCallback callback = it->onDocument;
        callback(documents.value(0));
    } else {
        const QueryCallback callback = it->onQuery;
        callback(documents);
    }
}

// The error callback and the receiver's state are read before the entry is removed. The callback
// then runs with the listener already inactive, and a destroyed receiver gets no call. An unknown
// id removes nothing and calls nothing.
void RemoteFirestore::fail(quint64 id, const FirebaseException &error)
{
    const auto it = listeners_.constFind(id);
    ErrorCallback onError = it != listeners_.constEnd() ? it->onError : ErrorCallback();
    const bool receiverGone = it != listeners_.constEnd() && it->hasReceiver && !it->receiver;
    listeners_.remove(id);
    channel_.unlisten(id);
    if (onError && !receiverGone)
        onError(error);
}

// Unknown ids are harmless: both the hash removal and the channel's unlisten do nothing for them.
void RemoteFirestore::removeListener(quint64 id)
{
    listeners_.remove(id);
    channel_.unlisten(id);
}

bool RemoteFirestore::isListenerActive(quint64 id) const
{
    return listeners_.contains(id);
}

void RemoteFirestore::setAccessRule(AccessRule)
{
    throw std::logic_error("the access rules of a remote store run on its server");
}

void RemoteFirestore::addTrigger(QString, Trigger)
{
    throw std::logic_error("the triggers of a remote store run on its server");
}

// Triggers run on the server, so there is nothing local to wait for and the task completes at
// once.
QCoro::Task<void> RemoteFirestore::waitForTriggers()
{
    co_return;
}

} // namespace norvind::firebase
