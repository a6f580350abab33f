// The project description handed to the engine: where the assets, the ICU data and the app library are.
#pragma once

#include <QString>
#include <QStringList>

namespace norvind::engine {

struct ProjectDescription {
    QString assetsPath; // folder of the application's assets (".env", "assets/...")
    QString icuDataPath; // "icudtl.dat"; optional, used only where present
    QString appLibraryPath; // "app.so"
    QString aheadPath; // "ahead.qml": a QML file whose imports load while the engine starts; optional
    QString entrypoint; // empty: the default entry point "main"
    QStringList entrypointArguments; // the program's arguments after its name
    QStringList engineSwitches; // passed through unchanged

    // Derives the three paths from a project folder; a relative folder is resolved against the
    // directory of the running program.
    static ProjectDescription fromFolder(const QString &dataFolder);
};

} // namespace norvind::engine
