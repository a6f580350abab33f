// The phrasebook's list holder as the views see it: the paged list's state and events, and the
// expressions shown.
#pragma once

#include "dictionnaries/ferhold_telvar/bloc/phrase_bloc.h"
#include "dictionnaries/ferhold_telvar/widgets/expression_entry.h"
#include "dictionnaries/paged_list_bridge.h"

namespace norvind::app {

class FerholdBlocBridge : public norvind::app::PagedListBridge {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the providers")
    Q_PROPERTY(norvind::app::ExpressionListModel *expressions READ expressions CONSTANT)
public:
    explicit FerholdBlocBridge(std::unique_ptr<FerholdBloc> bloc, QObject *parent = nullptr)
        : PagedListBridge(std::move(bloc), std::make_unique<ExpressionListModel>(), parent)
    { }

    FerholdBloc *bloc() const { return PagedListBridge::bloc<FerholdBloc>(); }
    ExpressionListModel *expressions() const { return static_cast<ExpressionListModel *>(model()); }
};

} // namespace norvind::app
