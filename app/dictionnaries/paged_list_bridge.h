// A paged list holder as the views see it: the state's kind, the records shown (in the model the
// list kind supplies), whether the list is at its end, and the events the views send.
#pragma once

#include "dictionnaries/paged_list_bloc.h"
#include "dictionnaries/widgets/record_list_model.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>

namespace norvind::app {

class PagedListBridge : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the providers")
    Q_PROPERTY(Status status READ status NOTIFY stateChanged)
    Q_PROPERTY(bool hasReachedMax READ hasReachedMax NOTIFY stateChanged)
public:
    enum class Status { Initial, Success, ByLetterSuccess, Failure };
    Q_ENUM(Status)

    template <typename Bloc, typename R = typename Bloc::RecordType>
    PagedListBridge(std::unique_ptr<Bloc> bloc, std::unique_ptr<RecordListModel> model, QObject *parent)
        : QObject(parent)
        , model_(std::move(model))
    {
        Bloc *b = bloc.get();
        fetch_ = [b] { b->add(PagedListFetch<R> {}); };
        fetchByLetter_ = [b](const QString &l) { b->add(PagedListFetchByLetter<R> { l }); };
        reinitialize_ = [b] { b->add(PagedListReinitialize<R> {}); };
        auto apply = [this](const PagedListState<R> &s) {
            QList<std::shared_ptr<R>> records;
            if (const auto *ok = std::get_if<PagedListSuccess<R>>(&s)) {
                status_ = Status::Success;
                hasReachedMax_ = ok->hasReachedMax;
                records = ok->words;
            } else if (const auto *letter = std::get_if<PagedListByLetterSuccess<R>>(&s)) {
                status_ = Status::ByLetterSuccess;
                hasReachedMax_ = letter->hasReachedMax;
                records = letter->words;
            } else {
                status_ = std::holds_alternative<PagedListFailure<R>>(s) ? Status::Failure : Status::Initial;
                hasReachedMax_ = false;
            }
            model_->setRecordList(records);
            Q_EMIT stateChanged();
        };
        sub_ = b->listen(apply);
        apply(b->state());
        bloc_ = std::shared_ptr<void>(std::move(bloc));
        raw_ = b;
    }

    // The holder, as the type it was made with.
    template <typename Bloc> Bloc *bloc() const { return static_cast<Bloc *>(raw_); }

    Status status() const { return status_; }
    bool hasReachedMax() const { return hasReachedMax_; }

    Q_INVOKABLE void fetch() { fetch_(); }
    Q_INVOKABLE void fetchByLetter(const QString &letter) { fetchByLetter_(letter); }
    // The retry of the failure view: the holder starts again from the first page.
    Q_INVOKABLE void retry()
    {
        reinitialize_();
        fetch_();
    }

Q_SIGNALS:
    void stateChanged();

protected:
    RecordListModel *model() const { return model_.get(); }

private:
    std::function<void()> fetch_, reinitialize_;
    std::function<void(const QString &)> fetchByLetter_;
    Status status_ = Status::Initial;
    bool hasReachedMax_ = false;
    std::unique_ptr<RecordListModel> model_;
    toolkit::Subscription sub_;
    std::shared_ptr<void> bloc_;
    void *raw_ = nullptr;
};

} // namespace norvind::app
