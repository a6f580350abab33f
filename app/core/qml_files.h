// Where the QML modules' files sit among the resources: below ":/qt-project.org/imports", an import
// folder every QML engine searches, in the module's URI path ("Norvind/Base/Main.qml").
#pragma once

#include <QString>
#include <QUrl>

namespace norvind::app {

inline QString qmlResource(QLatin1String path)
{
    return QStringLiteral(":/qt-project.org/imports/") + path;
}

inline QUrl qmlFileUrl(QLatin1String path)
{
    return QUrl(QStringLiteral("qrc") + qmlResource(path));
}

} // namespace norvind::app
