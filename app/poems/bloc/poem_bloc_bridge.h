// The poem list holder as the views see it: the state's kind, the poems shown, the order of the
// list held, and the events the views send.
#pragma once

#include "poems/bloc/poem_bloc.h"
#include "poems/widgets/poem_entry.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace norvind::app {

class PoemBlocBridge : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the providers")
    Q_PROPERTY(Status status READ status NOTIFY stateChanged)
    Q_PROPERTY(norvind::app::PoemListModel *poems READ poems CONSTANT)
    Q_PROPERTY(Filter order READ order NOTIFY stateChanged)
public:
    enum class Status { Initial, Loading, Success, Failure };
    Q_ENUM(Status)
    // The orders in the holder's positions.
    enum class Filter { DateAscending, DateDescending, Likes };
    Q_ENUM(Filter)

    explicit PoemBlocBridge(std::unique_ptr<PoemBloc> bloc, QObject *parent = nullptr);

    PoemBloc *bloc() const { return bloc_.get(); }
    Status status() const { return status_; }
    PoemListModel *poems() const { return model_.get(); }
    Filter order() const { return Filter(int(bloc_->order())); }

    Q_INVOKABLE void reinitialize() { bloc_->add(ReinitializeBloc {}); }
    // The next page in the given order.
    Q_INVOKABLE void fetch(norvind::app::PoemBlocBridge::Filter filter)
    {
        bloc_->add(fetchEventFor(PoemFilter(int(filter))));
    }
    // The order a choice of the order menu ("likes" or "date") leads to from the current one:
    // "date" toggles between newest and oldest first.
    Q_INVOKABLE norvind::app::PoemBlocBridge::Filter nextFilter(
        norvind::app::PoemBlocBridge::Filter current, const QString &choice) const
    {
        return nextFilterFrom(current, choice);
    }
    static Filter nextFilterFrom(Filter current, const QString &choice);

Q_SIGNALS:
    void stateChanged();

private:
    void apply(const PoemState &state);

    std::unique_ptr<PoemBloc> bloc_;
    std::unique_ptr<PoemListModel> model_ = std::make_unique<PoemListModel>();
    Status status_ = Status::Initial;
    toolkit::Subscription sub_;
};

// The app-wide poem list holder for the views.
class PoemBlocs : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(norvind::app::PoemBlocBridge *poems READ poems CONSTANT)
public:
    using QObject::QObject;
    static PoemBlocBridge *poems();
};

} // namespace norvind::app
