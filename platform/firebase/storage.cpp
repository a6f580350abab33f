// The object storage client: references by object path over the bucket's implementation, which the
// program's wiring installs (the embedded one in firebase/embedded/, norvind-server's in
// firebase/remote/).
#include "firebase/storage.h"

#include "firebase/firebase_app.h"

#include <QDir>
#include <QHostAddress>
#include <QStringList>

#include <memory>
#include <optional>

namespace norvind::firebase {

namespace {

[[noreturn]] void invalid(const QString &message)
{
    throw FirebaseException(QStringLiteral("invalid-argument"), message);
}

// The opener is a function-local static, so it exists whenever a setter or instance() first
// touches it, whatever the order of static set-up. It is empty until set.
FirebaseStorage::EmbeddedOpener &embeddedOpener()
{
    static FirebaseStorage::EmbeddedOpener opener;
    return opener;
}

FirebaseStorage::RemoteOpener &remoteOpener()
{
    static FirebaseStorage::RemoteOpener opener;
    return opener;
}

std::shared_ptr<StorageBackend> openEmbeddedBucket(const QString &folder)
{
    if (!embeddedOpener())
        throw FirebaseException(QStringLiteral("unavailable"),
            QStringLiteral("the embedded object storage is not installed in this program"));
    return embeddedOpener()(folder);
}

// Drops empty segments, so "/a//b/" gives ["a","b"]; ref and child build their normalized paths
// with it.
QStringList splitPath(const QString &path)
{
    QStringList out;
    for (const QString &segment : path.split(QLatin1Char('/')))
        if (!segment.isEmpty())
            out.append(segment);
    return out;
}

} // namespace

bool isPublicHttpsLink(const QUrl &link)
{
    if (!link.isValid() || link.scheme() != QLatin1String("https") || !link.userInfo().isEmpty())
        return false;
    const QString host = link.host().toLower();
    if (host.isEmpty() || host == QLatin1String("localhost") || host.endsWith(QLatin1String(".localhost")))
        return false;
    QHostAddress address(host);
    if (address.isNull())
        return true; // a name: what it stands for is the network's business
    bool mapped = false;
    const quint32 v4 = address.toIPv4Address(&mapped);
    if (mapped)
        address = QHostAddress(v4);
    if (!address.isGlobal() || address.isMulticast() || address.isBroadcast())
        return false;
    for (const char *subnet :
        { "10.0.0.0/8", "172.16.0.0/12", "192.168.0.0/16", "100.64.0.0/10", "fc00::/7" })
        if (address.isInSubnet(QHostAddress::parseSubnet(QString::fromLatin1(subnet))))
            return false;
    return true;
}

StorageReference StorageReference::child(const QString &path) const
{
    StorageReference ref = *this;
    // Joining and resplitting normalizes slashes, so "a" with the child "/b//c/" gives "a/b/c",
    // and the root "" with the child "x" gives "x".
    ref.path_ = splitPath(path_ + QLatin1Char('/') + path).join(QLatin1Char('/'));
    return ref;
}

QString StorageReference::name() const
{
    // lastIndexOf gives -1 for a single segment, so the name is the whole path; the root's name is
    // "".
    return path_.mid(path_.lastIndexOf(QLatin1Char('/')) + 1);
}

QCoro::Task<TaskSnapshot> StorageReference::putFile(const QString &localFile) const
{
    return backend_->putFile(path_, localFile);
}

QCoro::Task<QUrl> StorageReference::getDownloadURL() const
{
    return backend_->downloadUrl(path_);
}

QCoro::Task<> StorageReference::remove() const
{
    return backend_->remove(path_);
}

FirebaseStorage FirebaseStorage::instance()
{
    FirebaseApp *app = FirebaseApp::instance();
    if (app && app->remote()) {
        if (!remoteOpener())
            throw FirebaseException(QStringLiteral("unavailable"),
                QStringLiteral("the remote object storage is not installed in this program"));
        return over(remoteOpener()(app->remote()));
    }
    if (!app || !app->isEmbedded())
        throw FirebaseException(
            QStringLiteral("unavailable"), QStringLiteral("the default Firebase app is not set up"));
    QString bucket = QUrl(app->options().storageBucket).path();
    if (bucket.isEmpty() || QUrl(app->options().storageBucket).scheme() != QLatin1String("file"))
        bucket = QStringLiteral("storage");
    // The default bucket stays open for the rest of the process.
    static std::shared_ptr<StorageBackend> defaultBucket;
    static QString defaultFolder;
    const QString folder = QDir(QDir(app->dataFolder()).absoluteFilePath(bucket)).absolutePath();
    // The bucket is reopened only when the resolved folder changes. The previous bucket lives on
    // only while another FirebaseStorage still shares it.
    if (!defaultBucket || defaultFolder != folder) {
        defaultBucket = openEmbeddedBucket(folder);
        defaultFolder = folder;
    }
    return over(defaultBucket);
}

FirebaseStorage FirebaseStorage::openEmbedded(const QString &folder)
{
    return over(openEmbeddedBucket(folder));
}

// Replacing an opener affects later opens only; storages already made keep their backends.
void FirebaseStorage::setEmbeddedOpener(EmbeddedOpener opener)
{
    embeddedOpener() = std::move(opener);
}

void FirebaseStorage::setRemoteOpener(RemoteOpener opener)
{
    remoteOpener() = std::move(opener);
}

FirebaseStorage FirebaseStorage::over(std::shared_ptr<StorageBackend> backend)
{
    FirebaseStorage storage;
    storage.backend_ = std::move(backend);
    return storage;
}

StorageReference FirebaseStorage::refFromURL(const QUrl &url) const
{
    // Only the addresses that getDownloadURL makes: plain file: addresses (no host, query or
    // fragment), or the links of the bucket's server.
    std::optional<QString> object;
    // A file: address must have no host, query or fragment and is matched by the backend's
    // objectForFile; any other valid address goes to objectForLink. Without a backend both fail as
    // "invalid-argument".
    if (backend_ && url.isValid() && url.isLocalFile() && url.host().isEmpty() && !url.hasQuery()
        && !url.hasFragment())
        object = backend_->objectForFile(url.toLocalFile());
    else if (backend_ && url.isValid() && !url.isLocalFile())
        object = backend_->objectForLink(url);
    if (!object)
        invalid(QStringLiteral("the address is not one of this bucket's"));
    return ref(*object);
}

bool FirebaseStorage::isDownloadUrl(const QUrl &url) const
{
    // Runs the same test as refFromURL; only its FirebaseException is turned into false.
    try {
        refFromURL(url);
        return true;
    } catch (const FirebaseException &) {
        return false;
    }
}

QList<QUrl> FirebaseStorage::otherLinksTo(const QUrl &url) const
{
    // Gives an empty list when there is no backend or the address is invalid.
    return backend_ && url.isValid() ? backend_->otherLinksTo(url) : QList<QUrl>();
}

StorageReference FirebaseStorage::ref(const QString &path) const
{
    StorageReference ref;
    ref.backend_ = backend_;
    // Paths are normalized as in child, so "", "/" and "//" all name the root.
    ref.path_ = splitPath(path).join(QLatin1Char('/'));
    return ref;
}

} // namespace norvind::firebase
