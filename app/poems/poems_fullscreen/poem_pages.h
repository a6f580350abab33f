// Opens the full-screen poem list: a page pushed on the navigator that is not in the route table.
#pragma once

#include "poems/bloc/poem_bloc_bridge.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace norvind::app {

class PoemPages : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    // The poems of the list holder one per page, from the given one, asking for more in the order.
    Q_INVOKABLE static void openFullScreen(int startIndex, norvind::app::PoemBlocBridge::Filter filter);
};

} // namespace norvind::app
