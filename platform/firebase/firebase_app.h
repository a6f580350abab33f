// The default Firebase app: the options compiled into the application, and which implementation of
// the services they select (a "file:" database address selects the embedded one).
#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace norvind::firebase {

class RemoteConnection;

struct FirebaseOptions {
    QString apiKey;
    QString appId;
    QString messagingSenderId;
    QString projectId;
    // "file:<name>" selects the embedded services; "http(s)://host:port" (several separated by
    // commas) selects norvind-server at those addresses.
    QString databaseURL;
    QString storageBucket;
};

class FirebaseApp {
public:
    // Initialises the default app once; throws std::runtime_error for options that select no
    // implementation available here.
    static QCoro::Task<FirebaseApp *> initializeApp(const FirebaseOptions &options);
    // The default app; nullptr before initializeApp.
    static FirebaseApp *instance();

    const FirebaseOptions &options() const { return options_; }
    bool isEmbedded() const;
    // The connection to norvind-server; none for the embedded services.
    const std::shared_ptr<RemoteConnection> &remote() const { return remote_; }
    // The folder of the services' data on this machine (the embedded stores, the signed-in user) (the user's
    // application-data folder by default).
    QString dataFolder() const { return dataFolder_; }
    static void setDataFolderOverride(const QString &folder);

    // Opens the connection to norvind-server at a database address's servers; none for an address
    // that names no server. The remote services' library installs it (firebase/remote/
    // remote_services.h), so that these clients include no implementation; until then only the
    // embedded services can be set up.
    using RemoteConnector = std::function<std::shared_ptr<RemoteConnection>(const QString &databaseURL)>;
    static void setRemoteConnector(RemoteConnector connector);

private:
    FirebaseApp(FirebaseOptions options, QString dataFolder, std::shared_ptr<RemoteConnection> remote);
    FirebaseOptions options_;
    QString dataFolder_;
    std::shared_ptr<RemoteConnection> remote_;
};

} // namespace norvind::firebase
