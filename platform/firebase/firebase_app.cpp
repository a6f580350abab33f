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
} // namespace

bool FirebaseApp::isEmbedded() const
{
    return QUrl(options_.databaseURL).scheme() == QLatin1String("file");
}

void FirebaseApp::setDataFolderOverride(const QString &folder)
{
    g_folderOverride = folder;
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
    if (QUrl(options.databaseURL).scheme() != QLatin1String("file"))
        throw std::runtime_error(
            QStringLiteral("no implementation for the database address %1; only file: addresses "
                           "(the embedded services) are available")
                .arg(options.databaseURL)
                .toStdString());
    QString folder = g_folderOverride;
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (folder.isEmpty() || !QDir().mkpath(folder))
        throw std::runtime_error("no writable application-data folder for the embedded services");
    g_app.reset(new FirebaseApp(options, folder));
    co_return g_app.get();
}

} // namespace norvind::firebase
