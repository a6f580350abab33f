// Hands an object that C++ keeps for the program's lifetime to QML as a singleton: the engine must
// neither own nor delete it.
#pragma once

#include <QQmlEngine>

namespace norvind::app {

template <typename T> T *cppOwnedSingleton(T *object)
{
    QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
    return object;
}

} // namespace norvind::app
