/*
 * Builds a type's display name from Qt's meta-enum key, for example "DictionaryType.KorvenTelvar".
 */
#include "alphabet_list_view/dictionary_type.h"

#include <QMetaEnum>

namespace norvind::app::dictionary_type {

QString toString(DictionaryType type)
{
    return QStringLiteral("DictionaryType.")
        + QString::fromLatin1(QMetaEnum::fromType<DictionaryType>().valueToKey(int(type)));
}

} // namespace norvind::app::dictionary_type
