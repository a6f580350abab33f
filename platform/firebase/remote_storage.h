// Object storage at norvind-server: a file is uploaded with PUT, streamed from disk; the download
// address is the server's link for the object (served with Range support); objects are removed
// with DELETE. The server enforces the size limit and the access rules.
#pragma once

#include "firebase/remote_connection.h"
#include "firebase/storage.h"

#include <memory>

namespace norvind::firebase {

class RemoteStorage final : public StorageBackend {
public:
    explicit RemoteStorage(std::shared_ptr<RemoteConnection> connection);
    QCoro::Task<TaskSnapshot> putFile(QString objectPath, QString localFile) override;
    QCoro::Task<QUrl> downloadUrl(QString objectPath) override;
    QCoro::Task<> remove(QString objectPath) override;
    RemoteConnection &connection() const { return *connection_; }

    // "/v1/storage/o/<segments, each percent-encoded>"; "invalid-argument" for an empty path.
    static QString objectPath(const QString &path);

private:
    std::shared_ptr<RemoteConnection> connection_;
};

} // namespace norvind::firebase
