// Object storage at norvind-server: a file is uploaded with PUT, streamed from disk; the download
// address is the server's link for the object (served with Range support); objects are removed
// with DELETE. The server enforces the size limit and the access rules.
#pragma once

#include "firebase/remote/remote_connection.h"
#include "firebase/storage.h"

#include <memory>
#include <optional>

namespace norvind::firebase {

class RemoteStorage final : public StorageBackend {
public:
    explicit RemoteStorage(std::shared_ptr<RemoteConnection> connection);
    QCoro::Task<TaskSnapshot> putFile(QString objectPath, QString localFile) override;
    QCoro::Task<QUrl> downloadUrl(QString objectPath) override;
    QCoro::Task<> remove(QString objectPath) override;
    // The object of a download link at one of the connection's addresses.
    std::optional<QString> objectForLink(const QUrl &link) const override;
    // The link's path and token at each of the connection's other addresses.
    QList<QUrl> otherLinksTo(const QUrl &link) const override;
    RemoteConnection &connection() const { return *connection_; }

    // "/v1/storage/o/<segments, each percent-encoded>"; "invalid-argument" for an empty path.
    static QString objectPath(const QString &path);
    // The object path of a link in the form of the server's download links (an http or https
    // address, no user name or fragment, "/v1/storage/download/<object path>?token=<token>") at
    // any address; none for any other link. The server's recording rule and the client's check of
    // its own server's links both read links with it.
    static std::optional<QString> downloadLinkObject(const QUrl &link);

private:
    std::shared_ptr<RemoteConnection> connection_;
};

} // namespace norvind::firebase
