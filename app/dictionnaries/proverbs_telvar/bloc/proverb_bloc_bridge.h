// The proverbs' list holder as the views see it: the paged list's state and events, and the
// proverbs shown.
#pragma once

#include "dictionnaries/paged_list_bridge.h"
#include "dictionnaries/proverbs_telvar/bloc/proverb_bloc.h"
#include "dictionnaries/proverbs_telvar/widgets/proverb_entry.h"

namespace norvind::app {

class ProverbBlocBridge : public norvind::app::PagedListBridge {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the providers")
    Q_PROPERTY(norvind::app::ProverbListModel *proverbs READ proverbs CONSTANT)
public:
    explicit ProverbBlocBridge(std::unique_ptr<ProverbBloc> bloc, QObject *parent = nullptr)
        : PagedListBridge(std::move(bloc), std::make_unique<ProverbListModel>(), parent)
    { }

    ProverbBloc *bloc() const { return PagedListBridge::bloc<ProverbBloc>(); }
    ProverbListModel *proverbs() const { return static_cast<ProverbListModel *>(model()); }
};

} // namespace norvind::app
