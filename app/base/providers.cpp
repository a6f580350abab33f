#include "base/providers.h"

#include "bottom_navigation/bloc/tab/tab_bloc.h"
#include "dictionnaries/ferhold_telvar/bloc/ferhold_bloc_bridge.h"
#include "dictionnaries/korsel_telvar/custom_word_bloc/custom_word_bloc.h"
#include "dictionnaries/korsel_telvar/korven_bloc/korven_word_bloc.h"
#include "dictionnaries/korsel_telvar/search_bloc/search_word_bridge.h"
#include "dictionnaries/korsel_telvar/selmir_bloc/selmir_word_bloc.h"
#include "dictionnaries/korsel_telvar/word_list_bridge.h"
#include "dictionnaries/proverbs_telvar/bloc/proverb_bloc_bridge.h"
#include "poems/bloc/poem_bloc_bridge.h"
#include "theme/theme.h"

namespace norvind::app {

void installProviders(Providers &providers)
{
    providers.clear();
    // In order, from the outermost provider inward; holders join as their screens land.
    providers.add(QStringLiteral("KorvenWordBloc"),
        [] { return std::make_unique<WordListBridge>(std::make_unique<KorvenWordBloc>()); });
    providers.add(QStringLiteral("SelmirWordBloc"),
        [] { return std::make_unique<WordListBridge>(std::make_unique<SelmirWordBloc>()); });
    providers.add(QStringLiteral("SearchWordBloc"),
        [] { return std::make_unique<SearchWordBlocBridge>(std::make_unique<SearchWordBloc>()); });
    providers.add(QStringLiteral("CustomWordBloc"),
        [] { return std::make_unique<CustomWordBlocBridge>(std::make_unique<CustomWordBloc>()); });
    providers.add(QStringLiteral("ThemeCubit"),
        [] { return std::make_unique<ThemeBridge>(std::make_unique<ThemeCubit>()); });
    providers.add(QStringLiteral("TabBloc"), [] { return std::make_unique<TabBlocBridge>(); });
    providers.add(QStringLiteral("FerholdBloc"),
        [] { return std::make_unique<FerholdBlocBridge>(std::make_unique<FerholdBloc>()); });
    providers.add(QStringLiteral("ProverbBloc"),
        [] { return std::make_unique<ProverbBlocBridge>(std::make_unique<ProverbBloc>()); });
    providers.add(QStringLiteral("PoemBloc"),
        [] { return std::make_unique<PoemBlocBridge>(std::make_unique<PoemBloc>()); });
}

} // namespace norvind::app
