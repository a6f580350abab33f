#include "dictionnaries/korsel_telvar/custom_word_bloc/custom_word_bloc.h"

#include "dictionnaries/korsel_telvar/paged_word_bloc.h"
#include "repositories/supabase_queries.h"

namespace norvind::app {

CustomWordBloc::CustomWordBloc()
    : Bloc(CustomWordInitial {})
{
    on<LoadCustomWords>([this](const LoadCustomWords &) { return onLoad(); });
}

QCoro::Task<> CustomWordBloc::onLoad()
{
    const auto alive = lifetime();
    try {
        auto words = typedWords<CustomWord>(co_await SupabaseQueries::getCustomWords());
        if (alive.expired())
            co_return;
        customWords_ = std::move(words);
        emit(CustomWordLoaded {});
    } catch (...) {
        if (!alive.expired())
            emit(CustomWordFailure {});
    }
}

CustomWordBlocBridge::CustomWordBlocBridge(std::unique_ptr<CustomWordBloc> bloc, QObject *parent)
    : QObject(parent)
    , bloc_(std::move(bloc))
{
    sub_ = bloc_->listen([this](const CustomWordState &) { Q_EMIT stateChanged(); });
}

CustomWordBlocBridge::Status CustomWordBlocBridge::status() const
{
    const CustomWordState &s = bloc_->state();
    if (std::holds_alternative<CustomWordLoaded>(s))
        return Status::Loaded;
    if (std::holds_alternative<CustomWordFailure>(s))
        return Status::Failure;
    return Status::Initial;
}

} // namespace norvind::app
