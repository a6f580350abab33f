/*
 * Presents the poem holder's state to views as a status, a list model and one change signal. It
 * subscribes in the constructor and applies the current state at once, so the views start in step
 * with the holder.
 */
#include "poems/bloc/poem_bloc_bridge.h"

#include "core/providers.h"

namespace norvind::app {

PoemBlocBridge::PoemBlocBridge(std::unique_ptr<PoemBloc> bloc, QObject *parent)
    : QObject(parent)
    , bloc_(std::move(bloc))
{
    sub_ = bloc_->listen([this](const PoemState &s) { apply(s); });
    apply(bloc_->state());
}

void PoemBlocBridge::apply(const PoemState &state)
{
    QList<PoemPtr> poems;
    if (const auto *ok = std::get_if<PoemSuccess>(&state)) {
        status_ = Status::Success;
        poems = ok->poems;
    } else if (std::holds_alternative<PoemLoading>(state)) {
        status_ = Status::Loading;
    } else if (std::holds_alternative<PoemFailure>(state)) {
        status_ = Status::Failure;
    } else {
        status_ = Status::Initial;
    }
    // Any state other than success empties the model.
    model_->setRecordList(poems);
    Q_EMIT stateChanged();
}

PoemBlocBridge::Filter PoemBlocBridge::nextFilterFrom(Filter current, const QString &choice)
{
    if (choice == QLatin1String("likes"))
        return Filter::Likes;
    // Any choice other than "likes" toggles the date order; from Likes it gives newest first.
    return current == Filter::DateDescending ? Filter::DateAscending : Filter::DateDescending;
}

PoemBlocBridge *PoemBlocs::poems()
{
    return Providers::instance().lookup<PoemBlocBridge>(QStringLiteral("PoemBloc"));
}

} // namespace norvind::app
