// The application's asset folder, for views that load images and animations by asset key (the
// views' singleton Assets is declared by base/assets_singleton.h).
#pragma once

#include <QDir>
#include <QObject>
#include <QUrl>

namespace norvind::app {

class AssetBundle : public QObject {
    Q_OBJECT
public:
    static AssetBundle &instance()
    {
        static auto *b = new AssetBundle; // lives until exit, as QML holds it
        return *b;
    }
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
