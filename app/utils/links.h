// The product's web addresses for the views, and opening an address without waiting for it.
#pragma once

#include "core/config.h"
#include "utils/qml_singleton.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace norvind::app {

class Links : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString productSite READ productSite CONSTANT)
    Q_PROPERTY(QString videoSite READ videoSite CONSTANT)
    Q_PROPERTY(QString marketplaceProductPage READ marketplaceProductPage CONSTANT)
public:
    static Links &instance();
    static Links *create(QQmlEngine *, QJSEngine *) { return cppOwnedSingleton(&instance()); }

    static QString productSite() { return config::productSite(); }
    static QString videoSite() { return config::videoSite(); }
    static QString marketplaceProductPage() { return config::marketplaceProductPage(); }

    // Opens the address in the background; an address that cannot be opened is logged, never thrown
    // at the view that asked.
    Q_INVOKABLE void open(const QString &url);
};

} // namespace norvind::app
