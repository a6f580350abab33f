// Object storage client: references by path, file upload with its task state, download address,
// deletion, over one of two implementations: the embedded one keeps objects in a folder of the data
// folder (object names are sanitised so that nothing built from user text leaves it, and download
// addresses are file: URLs); the remote one keeps them at norvind-server (download addresses are
// the server's links).
#pragma once

#include "firebase/firebase_exception.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace norvind::firebase {

class RemoteConnection;

enum class TaskState { Running, Paused, Success, Canceled, Error };

class StorageReference;

struct TaskSnapshot {
    TaskState state = TaskState::Running;
    qint64 bytesTransferred = 0;
    qint64 totalBytes = 0;
    QString fullPath;
};

// The operations an object storage implementation provides, by object path ("poems/<id>").
class StorageBackend {
public:
    virtual ~StorageBackend() = default;
    virtual QCoro::Task<TaskSnapshot> putFile(QString objectPath, QString localFile) = 0;
    virtual QCoro::Task<QUrl> downloadUrl(QString objectPath) = 0;
    virtual QCoro::Task<> remove(QString objectPath) = 0;
    // The object path of a local file that one of the bucket's download addresses names; none for any
    // other file (and for a bucket whose addresses are not files).
    virtual std::optional<QString> objectForFile(const QString &) const { return std::nullopt; }
    // The object path that one of the bucket's download links names, for a bucket whose addresses
    // are links of a server; none for any other address.
    virtual std::optional<QString> objectForLink(const QUrl &) const { return std::nullopt; }
    // For a download link of one of the bucket's servers, the same link at each of its other servers
    // (every server serves every object); none for any other address.
    virtual QList<QUrl> otherLinksTo(const QUrl &) const { return {}; }
};

class StorageReference {
public:
    StorageReference() = default;
    // A reference below this one; "a/b" descends twice. Empty segments are dropped.
    StorageReference child(const QString &path) const;
    QString fullPath() const { return path_; }
    QString name() const;
    // Uploads the local file under this reference (replacing an object already there). The task's
    // result is the final snapshot: Success, or Error when the file cannot be read or stored.
    QCoro::Task<TaskSnapshot> putFile(const QString &localFile) const;
    // The address to download the object from; "object-not-found" when it does not exist.
    QCoro::Task<QUrl> getDownloadURL() const;
    // Deletes the object; "object-not-found" when it does not exist.
    QCoro::Task<> remove() const;

private:
    friend class FirebaseStorage;
    std::shared_ptr<StorageBackend> backend_;
    QString path_;
};

// True for an https address of a host on the network at large: not a loopback, private, link-local
// or unspecified address, no user name or password. The one kind of foreign address the program
// downloads from.
bool isPublicHttpsLink(const QUrl &link);

class FirebaseStorage {
public:
    // The default app's bucket; throws FirebaseException "unavailable" before the app is set up.
    static FirebaseStorage instance();
    // The embedded bucket kept in folder (tests, tools).
    static FirebaseStorage openEmbedded(const QString &folder);
    // A bucket over any implementation (the remote one).
    static FirebaseStorage over(std::shared_ptr<StorageBackend> backend);

    // Opens the embedded bucket kept in a folder (one per folder in the process). The embedded
    // storage installs it (firebase/embedded/embedded_storage.h), so that these clients include no
    // implementation; until then the embedded bucket is "unavailable".
    using EmbeddedOpener = std::function<std::shared_ptr<StorageBackend>(const QString &folder)>;
    static void setEmbeddedOpener(EmbeddedOpener opener);
    // The bucket of norvind-server behind a connection. The remote services' library installs it
    // (firebase/remote/remote_services.h).
    using RemoteOpener
        = std::function<std::shared_ptr<StorageBackend>(const std::shared_ptr<RemoteConnection> &connection)>;
    static void setRemoteOpener(RemoteOpener opener);
    StorageReference ref(const QString &path = {}) const;
    // The object that a download address of this bucket names; "invalid-argument" for any other
    // address (another scheme or place, a path leaving the bucket). Safe on any thread.
    StorageReference refFromURL(const QUrl &url) const;
    // True when the address is one this bucket hands out (refFromURL accepts it).
    bool isDownloadUrl(const QUrl &url) const;
    // The same object's link at the bucket's other servers, for a download link of one of them;
    // empty for any other address and for a bucket of one place.
    QList<QUrl> otherLinksTo(const QUrl &url) const;

private:
    std::shared_ptr<StorageBackend> backend_;
};

} // namespace norvind::firebase
