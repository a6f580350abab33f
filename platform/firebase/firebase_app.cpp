// The default app: its options, its data folder, and the connection to norvind-server when the
// database address names one.
#include "firebase/firebase_app.h"

#include <QDir>
#include <QStandardPaths>
#include <QUrl>
#include <memory>
#include <stdexcept>

namespace norvind::firebase {

namespace {
std::unique_ptr<FirebaseApp> g_app;
QString g_folderOverride;
// Installed by a wiring that may run before this file's globals are made (a static initializer in
// another object of the program): kept in a function's static, made on first use.
FirebaseApp::RemoteConnector &remoteConnector()
{
    static FirebaseApp::RemoteConnector connector;
    return connector;
}
} // namespace

FirebaseApp::FirebaseApp(
    FirebaseOptions options, QString dataFolder, std::shared_ptr<RemoteConnection> remote)
    : options_(std::move(options))
    , dataFolder_(std::move(dataFolder))
    , remote_(std::move(remote))
{ }

bool FirebaseApp::isEmbedded() const
{
    return QUrl(options_.databaseURL).scheme() == QLatin1String("file");
}

void FirebaseApp::setDataFolderOverride(const QString &folder)
{
    g_folderOverride = folder;
}

void FirebaseApp::setRemoteConnector(RemoteConnector connector)
{
    remoteConnector() = std::move(connector);
}

FirebaseApp *FirebaseApp::instance()
{
    return g_app.get();
}

QCoro::Task<FirebaseApp *> FirebaseApp::initializeApp(const FirebaseOptions &options)
{
    if (g_app)
        co_return g_app.get();
    if (options.projectId.isEmpty())
        throw std::runtime_error("the Firebase options have no project id");
    std::shared_ptr<RemoteConnection> remote;
    if (QUrl(options.databaseURL).scheme() != QLatin1String("file")) {
        if (remoteConnector())
            remote = remoteConnector()(options.databaseURL);
        if (!remote)
            throw std::runtime_error(
                QStringLiteral("no implementation for the database address %1; a file: address selects "
                               "the embedded services, an http or https address norvind-server")
                    .arg(options.databaseURL)
                    .toStdString());
    }
    QString folder = g_folderOverride;
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (folder.isEmpty() || !QDir().mkpath(folder))
        throw std::runtime_error("no writable application-data folder for the services");
    g_app.reset(new FirebaseApp(options, folder, std::move(remote)));
    co_return g_app.get();
}

} // namespace norvind::firebase
