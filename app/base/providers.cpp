#include "base/providers.h"

#include "bottom_navigation/bloc/tab/tab_bloc.h"
#include "core/theme/theme.h"
#include "dictionnaries/ferhold_telvar/bloc/ferhold_bloc_bridge.h"
#include "dictionnaries/korsel_telvar/custom_word_bloc/custom_word_bloc.h"
#include "dictionnaries/korsel_telvar/korven_bloc/korven_word_bloc.h"
#include "dictionnaries/korsel_telvar/search_bloc/search_word_bridge.h"
#include "dictionnaries/korsel_telvar/selmir_bloc/selmir_word_bloc.h"
#include "dictionnaries/korsel_telvar/word_list_bridge.h"
#include "dictionnaries/proverbs_telvar/bloc/proverb_bloc_bridge.h"

#include <QQmlEngine>

namespace norvind::app {

Providers &Providers::instance()
{
    static Providers *p = new Providers; // lives until exit, as QML holds it
    return *p;
}

void Providers::add(const QString &name, Factory factory)
{
    entries_.push_back(Entry { name, std::move(factory), nullptr });
}

QStringList Providers::names() const
{
    QStringList out;
    for (const Entry &e : entries_)
        out << e.name;
    return out;
}

bool Providers::isCreated(const QString &name) const
{
    for (const Entry &e : entries_)
        if (e.name == name)
            return e.instance != nullptr;
    return false;
}

QObject *Providers::get(const QString &name)
{
    for (Entry &e : entries_) {
        if (e.name != name)
            continue;
        if (!e.instance) {
            e.instance = e.factory();
            // The C++ side owns it; QML must never collect it.
            QQmlEngine::setObjectOwnership(e.instance.get(), QQmlEngine::CppOwnership);
        }
        return e.instance.get();
    }
    return nullptr;
}

void Providers::clear()
{
    entries_.clear();
}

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
}

} // namespace norvind::app
