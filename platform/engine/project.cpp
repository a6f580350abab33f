#include "engine/project.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace norvind::engine {

ProjectDescription ProjectDescription::fromFolder(const QString &dataFolder)
{
    QString base = dataFolder;
    if (QFileInfo(base).isRelative()) {
        const QString programDir
            = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
        base = QDir(programDir).filePath(dataFolder);
    }
    const QDir dir(QDir::cleanPath(base));
    ProjectDescription p;
    p.assetsPath = dir.filePath(QStringLiteral("bundle"));
    p.icuDataPath = dir.filePath(QStringLiteral("icudtl.dat"));
    p.appLibraryPath = dir.filePath(QStringLiteral("app.so"));
    p.aheadPath = dir.filePath(QStringLiteral("ahead.qml"));
    return p;
}

} // namespace norvind::engine
