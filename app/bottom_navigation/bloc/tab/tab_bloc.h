// The tab shell's state holder: the selected destination of the navigation rail and its page.
#pragma once

#include <toolkit/bloc.h>

#include <QObject>
#include <QUrl>
#include <QVector>
#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>
#include <variant>

class QJSEngine;
class QQmlEngine;

namespace norvind::app {

// The four destinations' pages, in rail order (home, forum, favourites, settings). A destination
// whose screen is not part of the application yet has an empty address and shows an empty page.
const QVector<QUrl> &pages();

struct SetTab {
    int index = 0;
    bool operator==(const SetTab &) const = default;
};
using TabEvent = std::variant<SetTab>;

struct TabState {
    int index = 0;
    QUrl page;
    bool operator==(const TabState &) const = default;
};

class TabBloc : public toolkit::Bloc<TabEvent, TabState> {
public:
    TabBloc();
};

// The holder as the views see it.
class TabBlocBridge : public QObject {
    Q_OBJECT
    Q_PROPERTY(int index READ index NOTIFY changed)
    Q_PROPERTY(QUrl page READ page NOTIFY changed)
    Q_PROPERTY(QList<QUrl> pages READ pageList CONSTANT)
public:
    explicit TabBlocBridge(QObject *parent = nullptr);
    TabBloc &bloc() { return bloc_; }
    int index() const { return bloc_.state().index; }
    QUrl page() const { return bloc_.state().page; }
    QList<QUrl> pageList() const { return QList<QUrl>(pages().begin(), pages().end()); }
    Q_INVOKABLE void setTab(int index) { bloc_.add(SetTab { index }); }

Q_SIGNALS:
    void changed();

private:
    TabBloc bloc_;
    toolkit::Subscription sub_;
};

// The app-wide provider's holder for the views (the singleton TabBloc); a holder of its own where no
// provider is installed.
struct TabBlocSingleton {
    Q_GADGET
    QML_FOREIGN(norvind::app::TabBlocBridge)
    QML_NAMED_ELEMENT(TabBloc)
    QML_SINGLETON
public:
    static TabBlocBridge *create(QQmlEngine *, QJSEngine *);
};

} // namespace norvind::app
