// Installs norvind-server's implementations into the clients: one store and one bucket per
// connection, the store's live connection carrying the device's topics.
#include "firebase/remote/remote_services.h"

#include "firebase/firebase_app.h"
#include "firebase/messaging.h"
#include "firebase/remote/remote_connection.h"
#include "firebase/remote/remote_firestore.h"
#include "firebase/remote/remote_functions.h"
#include "firebase/remote/remote_storage.h"

#include <memory>

namespace norvind::firebase {

void RemoteServices::install()
{
    FirebaseApp::setRemoteConnector([](const QString &databaseURL) -> std::shared_ptr<RemoteConnection> {
        const QList<QUrl> addresses = RemoteConnection::parseAddresses(databaseURL);
        if (addresses.isEmpty())
            return nullptr;
        return std::make_shared<RemoteConnection>(addresses);
    });
    FirebaseFirestore::setRemoteOpener(
        [](const std::shared_ptr<RemoteConnection> &connection) -> std::shared_ptr<FirestoreBackend> {
            // One remote store (and so one live connection) for the process.
            static std::shared_ptr<RemoteFirestore> remoteStore;
            if (!remoteStore || &remoteStore->connection() != connection.get())
                remoteStore = std::make_shared<RemoteFirestore>(connection);
            return remoteStore;
        });
    FirebaseStorage::setRemoteOpener(
        [](const std::shared_ptr<RemoteConnection> &connection) -> std::shared_ptr<StorageBackend> {
            static std::shared_ptr<RemoteStorage> remoteStorage;
            if (!remoteStorage || &remoteStorage->connection() != connection.get())
                remoteStorage = std::make_shared<RemoteStorage>(connection);
            return remoteStorage;
        });
    FirebaseFunctions::setRemoteCaller(callRemote);
    FirebaseMessaging::setServerChannel(
        [](const std::shared_ptr<FirestoreBackend> &store) -> std::shared_ptr<TopicChannel> {
            auto server = std::dynamic_pointer_cast<RemoteFirestore>(store);
            // The channel lives as long as its store.
            return server ? std::shared_ptr<TopicChannel>(server, &server->channel()) : nullptr;
        });
}

} // namespace norvind::firebase
