// A paged word list holder as the views see it: the state's kind, the words shown, whether the list
// is at its end, and the events the views send.
#pragma once

#include "dictionnaries/korsel_telvar/paged_word_bloc.h"
#include "dictionnaries/korsel_telvar/widgets/word_entry.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>

namespace norvind::app {

class WordListBridge : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("DictionaryBlocs holds the word lists.")
    Q_PROPERTY(Status status READ status NOTIFY stateChanged)
    Q_PROPERTY(bool hasReachedMax READ hasReachedMax NOTIFY stateChanged)
    Q_PROPERTY(norvind::app::WordListModel *words READ words CONSTANT)
public:
    enum class Status { Initial, Success, ByLetterSuccess, Failure };
    Q_ENUM(Status)

    template <typename Bloc, typename W = typename Bloc::WordType>
    explicit WordListBridge(std::unique_ptr<Bloc> bloc, QObject *parent = nullptr)
        : QObject(parent)
    {
        Bloc *b = bloc.get();
        fetch_ = [b] { b->add(PagedWordFetch<W> {}); };
        fetchByLetter_ = [b](const QString &l) { b->add(PagedWordFetchByLetter<W> { l }); };
        reinitialize_ = [b] { b->add(PagedReinitializeBloc<W> {}); };
        auto apply = [this](const PagedWordState<W> &s) {
            QList<WordPtr> words;
            auto take = [&words](const auto &list) {
                for (const auto &w : list)
                    words.push_back(w);
            };
            if (const auto *ok = std::get_if<PagedWordSuccess<W>>(&s)) {
                status_ = Status::Success;
                hasReachedMax_ = ok->hasReachedMax;
                take(ok->words);
            } else if (const auto *letter = std::get_if<PagedWordByLetterSuccess<W>>(&s)) {
                status_ = Status::ByLetterSuccess;
                hasReachedMax_ = letter->hasReachedMax;
                take(letter->words);
            } else {
                status_ = std::holds_alternative<PagedWordFailure<W>>(s) ? Status::Failure : Status::Initial;
                hasReachedMax_ = false;
            }
            words_.setWords(words);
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
    WordListModel *words() { return &words_; }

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

private:
    std::function<void()> fetch_, reinitialize_;
    std::function<void(const QString &)> fetchByLetter_;
    Status status_ = Status::Initial;
    bool hasReachedMax_ = false;
    WordListModel words_;
    toolkit::Subscription sub_;
    std::shared_ptr<void> bloc_;
    void *raw_ = nullptr;
};

} // namespace norvind::app
