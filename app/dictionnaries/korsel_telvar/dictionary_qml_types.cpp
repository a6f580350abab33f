#include "dictionnaries/korsel_telvar/dictionary_qml_types.h"

#include "core/providers.h"

namespace norvind::app {

WordListBridge *DictionaryBlocs::korvenWords() const
{
    return Providers::instance().lookup<WordListBridge>(QStringLiteral("KorvenWordBloc"));
}

WordListBridge *DictionaryBlocs::selmirWords() const
{
    return Providers::instance().lookup<WordListBridge>(QStringLiteral("SelmirWordBloc"));
}

SearchWordBlocBridge *DictionaryBlocs::search() const
{
    return Providers::instance().lookup<SearchWordBlocBridge>(QStringLiteral("SearchWordBloc"));
}

FerholdBlocBridge *DictionaryBlocs::phrasebook() const
{
    return Providers::instance().lookup<FerholdBlocBridge>(QStringLiteral("FerholdBloc"));
}

ProverbBlocBridge *DictionaryBlocs::proverbs() const
{
    return Providers::instance().lookup<ProverbBlocBridge>(QStringLiteral("ProverbBloc"));
}

} // namespace norvind::app
