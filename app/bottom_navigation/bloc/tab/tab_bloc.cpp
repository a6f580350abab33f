#include "bottom_navigation/bloc/tab/tab_bloc.h"

#include "core/providers.h"
#include "core/qml_files.h"
#include "utils/qml_singleton.h"

#include <QFile>

namespace norvind::app {

namespace {
// A page joins the rail when its screen is part of the application.
QUrl pageIfPresent(const char *path)
{
    return QFile::exists(qmlResource(QLatin1String(path))) ? qmlFileUrl(QLatin1String(path)) : QUrl();
}
} // namespace

const QVector<QUrl> &pages()
{
    static const QVector<QUrl> list = {
        pageIfPresent("Norvind/Home/HomePage.qml"),
        pageIfPresent("Norvind/Forum/ForumScreen.qml"),
        pageIfPresent("Norvind/Favourites/Favourites.qml"),
        pageIfPresent("Norvind/Settings/SettingScreen.qml"),
    };
    return list;
}

TabBloc::TabBloc()
    : Bloc(TabState { 0, pages().value(0) })
{
    on<SetTab>([this](const SetTab &e) -> QCoro::Task<> {
        if (e.index >= 0 && e.index < pages().size())
            emit(TabState { e.index, pages()[e.index] });
        co_return;
    });
}

TabBlocBridge::TabBlocBridge(QObject *parent)
    : QObject(parent)
{
    sub_ = bloc_.listen([this](const TabState &) { Q_EMIT changed(); });
}

TabBlocBridge *TabBlocSingleton::create(QQmlEngine *, QJSEngine *)
{
    if (auto *bridge = Providers::instance().lookup<TabBlocBridge>(QStringLiteral("TabBloc")))
        return cppOwnedSingleton(bridge);
    return new TabBlocBridge; // the engine owns it
}

} // namespace norvind::app
