// The lists an index bar can drive; values are compared for identity only.
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace norvind::app::dictionary_type {
Q_NAMESPACE
QML_NAMED_ELEMENT(DictionaryType)

enum class DictionaryType { KorvenTelvar, SelmirTelvar, FerholdTelvar, ProverbsTelvar };
Q_ENUM_NS(DictionaryType)

// "DictionaryType." followed by the value's name.
QString toString(DictionaryType type);

} // namespace norvind::app::dictionary_type

namespace norvind::app {
using dictionary_type::DictionaryType;
} // namespace norvind::app
