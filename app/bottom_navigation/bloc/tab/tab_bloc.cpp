#include "bottom_navigation/bloc/tab/tab_bloc.h"

#include <QFile>

namespace norvind::app {

namespace {
// A page joins the rail when its screen is part of the application.
QUrl pageIfPresent(const char *path)
{
    const QString resource = QStringLiteral(":/app/") + QLatin1String(path);
    return QFile::exists(resource) ? QUrl(QStringLiteral("qrc") + resource) : QUrl();
}
} // namespace

const QVector<QUrl> &pages()
{
    static const QVector<QUrl> list = {
        pageIfPresent("home/HomePage.qml"),
        pageIfPresent("forum/ForumScreen.qml"),
        pageIfPresent("favourites/Favourites.qml"),
        pageIfPresent("settings/SettingScreen.qml"),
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

} // namespace norvind::app
