// The remote object storage: each operation is one request of the server's storage API.
#include "firebase/remote/remote_storage.h"

#include "firebase/logging.h"

#include <QDebug>
#include <QFileInfo>
#include <QStringList>
#include <QUrlQuery>

namespace norvind::firebase {

namespace {

// Only "not-found" is renamed, to "object-not-found" with its own message; every other error
// passes through unchanged. downloadUrl and remove rethrow through it, while putFile turns its
// failures into an Error snapshot instead.
FirebaseException storageError(const FirebaseException &error)
{
    // The storage client's own spelling of a missing object, as the embedded storage reports it.
    if (error.code() == QLatin1String("not-found"))
        return FirebaseException(
            QStringLiteral("object-not-found"), QStringLiteral("No object exists at the desired reference."));
    return error;
}

} // namespace

RemoteStorage::RemoteStorage(std::shared_ptr<RemoteConnection> connection)
    : connection_(std::move(connection))
{ }

// Splits on '/' with empty segments dropped and percent-encodes each segment, so a segment's own
// '?', '#' or '%' stays part of the name. For example, "a//b c/d" becomes
// "/v1/storage/o/a/b%20c/d". Throws "invalid-argument" for "", "/" or "///".
QString RemoteStorage::objectPath(const QString &path)
{
    QStringList segments;
    for (const QString &segment : path.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        segments.append(QString::fromLatin1(QUrl::toPercentEncoding(segment)));
    if (segments.isEmpty())
        throw FirebaseException(
            QStringLiteral("invalid-argument"), QStringLiteral("the object path is empty"));
    return QStringLiteral("/v1/storage/o/") + segments.join(QLatin1Char('/'));
}

// The path is converted first, so an empty path throws rather than yielding a snapshot. The
// snapshot starts as Error and only a completed request sets Success. A missing or unreadable
// local file returns Error with totalBytes 0 and sends nothing.
QCoro::Task<TaskSnapshot> RemoteStorage::putFile(QString objectPath, QString localFile)
{
    const QString target = RemoteStorage::objectPath(objectPath);
    TaskSnapshot snapshot;
    snapshot.fullPath = objectPath;
    snapshot.state = TaskState::Error;
    const QFileInfo file(localFile);
    if (!file.isFile() || !file.isReadable())
        co_return snapshot;
    snapshot.totalBytes = file.size();
    try {
        // The request's failures surface at the co_await, inside the try, where they are logged
        // and the Error snapshot is kept.
        QCoro::Task<QJsonObject> sending = connection_->putFile(target, localFile);
        const QJsonObject answer = co_await sending;
        // The server's "size" wins when it is a whole number; otherwise the local file's size is
        // reported as transferred.
        snapshot.bytesTransferred = answer.value(QStringLiteral("size")).toInteger(snapshot.totalBytes);
        snapshot.state = TaskState::Success;
    } catch (const FirebaseException &error) {
        // As with the embedded storage, a failed upload is an Error snapshot; the server keeps
        // nothing of it.
        qCInfo(lcFirebase).noquote() << "storage: upload of" << objectPath << "failed:" << error.code()
                                     << error.message();
    }
    co_return snapshot;
}

// The raw object path goes to the server in the body rather than through objectPath, so no local
// check for an empty path happens here. The server's "not-found" reaches the caller as
// "object-not-found".
QCoro::Task<QUrl> RemoteStorage::downloadUrl(QString objectPath)
{
    QJsonObject answer;
    try {
        QCoro::Task<QJsonObject> asking = connection_->post(
            QStringLiteral("/v1/storage/url"), QJsonObject { { QStringLiteral("path"), objectPath } });
        answer = co_await asking;
    } catch (const FirebaseException &error) {
        throw storageError(error);
    }
    const QUrl link(answer.value(QStringLiteral("url")).toString());
    // A link the server gives relative to itself is completed with its address.
    co_return link.isRelative() ? connection_->currentAddress().resolved(link) : link;
}

std::optional<QString> RemoteStorage::downloadLinkObject(const QUrl &link)
{
    static const QString prefix = QStringLiteral("/v1/storage/download/");
    const QString scheme = link.scheme();
    if (!link.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        || link.host().isEmpty() || !link.userInfo().isEmpty() || link.hasFragment())
        return std::nullopt;
    const QString path = link.path(QUrl::FullyDecoded);
    const QUrlQuery query(link);
    if (!path.startsWith(prefix) || query.queryItemValue(QStringLiteral("token")).isEmpty())
        return std::nullopt;
    QStringList segments = path.mid(prefix.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (segments.isEmpty() || segments.contains(QStringLiteral(".."))
        || segments.contains(QStringLiteral(".")))
        return std::nullopt;
    return segments.join(QLatin1Char('/'));
}

namespace {

// Keeps the scheme, user info, host and port, which are what two addresses are compared on.
QUrl originOf(const QUrl &url)
{
    return url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

} // namespace

// A link counts only when its origin matches one of the connection's addresses, with a trailing
// slash ignored; the shape of the link is then checked by downloadLinkObject.
std::optional<QString> RemoteStorage::objectForLink(const QUrl &link) const
{
    const QUrl origin = originOf(link);
    for (const QUrl &address : connection_->addresses())
        if (originOf(address).matches(origin, QUrl::StripTrailingSlash))
            return downloadLinkObject(link);
    return std::nullopt;
}

// Empty unless the link is one of this server's. For each address with a different origin, the
// link's path and query, token included, are kept and only scheme, host and port are swapped. Two
// addresses that differ only in their path yield one entry.
QList<QUrl> RemoteStorage::otherLinksTo(const QUrl &link) const
{
    QList<QUrl> others;
    if (!objectForLink(link))
        return others;
    const QUrl origin = originOf(link);
    for (const QUrl &address : connection_->addresses()) {
        if (originOf(address).matches(origin, QUrl::StripTrailingSlash))
            continue;
        QUrl other = link;
        other.setScheme(address.scheme());
        other.setHost(address.host());
        // port() is -1 for an address without one, which clears the link's port so the scheme's
        // default applies.
        other.setPort(address.port());
        if (!others.contains(other))
            others.append(other);
    }
    return others;
}

// The object path is validated locally before the DELETE, and a missing object is reported as
// "object-not-found".
QCoro::Task<> RemoteStorage::remove(QString objectPath)
{
    const QString target = RemoteStorage::objectPath(objectPath);
    try {
        QCoro::Task<QJsonObject> removing = connection_->deleteResource(target);
        co_await removing;
    } catch (const FirebaseException &error) {
        throw storageError(error);
    }
}

} // namespace norvind::firebase
