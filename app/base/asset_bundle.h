// The application's asset folder, for views that load images and animations by asset key.
#pragma once

#include "utils/qml_singleton.h"

#include <QDir>
#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace norvind::app {

class AssetBundle : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Assets)
    QML_SINGLETON
public:
    static AssetBundle &instance()
    {
        static auto *b = new AssetBundle; // lives until exit, as QML holds it
        return *b;
    }
    static AssetBundle *create(QQmlEngine *, QJSEngine *) { return cppOwnedSingleton(&instance()); }
    void setRoot(const QString &root) { root_ = root; }
    QString root() const { return root_; }
    QString path(const QString &key) const { return QDir(root_).filePath(key); }
    // The file address of an asset key such as "assets/images/logo.svg".
    Q_INVOKABLE QUrl url(const QString &key) const { return QUrl::fromLocalFile(path(key)); }

private:
    AssetBundle() = default;
    QString root_;
};

} // namespace norvind::app
