// The paged word list state holder that the Korven and Selmir dictionaries share: the whole
// dictionary in alphabetical order or the words of one letter, page by page. Each dictionary
// instantiates it with its own word kind, so its events and states are types of its own.
#pragma once

#include "dictionnaries/korsel_telvar/model/abstract_word.h"

#include <toolkit/bloc.h>

#include <QList>
#include <QString>
#include <QTimer>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>
#include <type_traits>
#include <variant>

namespace norvind::app {

template <typename W> struct PagedWordInitial {
    bool operator==(const PagedWordInitial &) const = default;
};

template <typename W> struct PagedWordSuccess {
    QList<std::shared_ptr<W>> words;
    bool hasReachedMax = false;
    PagedWordSuccess copyWith(
        std::optional<QList<std::shared_ptr<W>>> newWords, std::optional<bool> newHasReachedMax) const
    {
        return { newWords.value_or(words), newHasReachedMax.value_or(hasReachedMax) };
    }
    bool operator==(const PagedWordSuccess &) const = default;
};

template <typename W> struct PagedWordByLetterSuccess {
    QList<std::shared_ptr<W>> words;
    bool hasReachedMax = false;
    PagedWordByLetterSuccess copyWith(
        std::optional<QList<std::shared_ptr<W>>> newWords, std::optional<bool> newHasReachedMax) const
    {
        return { newWords.value_or(words), newHasReachedMax.value_or(hasReachedMax) };
    }
    bool operator==(const PagedWordByLetterSuccess &) const = default;
};

template <typename W> struct PagedWordFailure {
    bool operator==(const PagedWordFailure &) const = default;
};

template <typename W>
using PagedWordState = std::variant<PagedWordInitial<W>, PagedWordSuccess<W>, PagedWordByLetterSuccess<W>,
    PagedWordFailure<W>>;

template <typename W> struct PagedWordFetch {
    bool operator==(const PagedWordFetch &) const = default;
};

template <typename W> struct PagedWordFetchByLetter {
    QString letter;
    bool operator==(const PagedWordFetchByLetter &) const = default;
};

template <typename W> struct PagedWordRetakeToPrecedentState {
    bool operator==(const PagedWordRetakeToPrecedentState &) const = default;
};

template <typename W> struct PagedReinitializeBloc {
    bool operator==(const PagedReinitializeBloc &) const = default;
};

template <typename W>
using PagedWordEvent = std::variant<PagedWordFetch<W>, PagedWordFetchByLetter<W>,
    PagedWordRetakeToPrecedentState<W>, PagedReinitializeBloc<W>>;

// The words of a query answer as the holder's word kind.
template <typename W, typename List> QList<std::shared_ptr<W>> typedWords(const List &list)
{
    QList<std::shared_ptr<W>> out;
    out.reserve(list.size());
    for (const auto &w : list) {
        if constexpr (std::is_same_v<std::decay_t<decltype(w)>, std::shared_ptr<W>>)
            out.push_back(w);
        else
            out.push_back(std::static_pointer_cast<W>(w));
    }
    return out;
}

// Waits at least the given time (a precise timer never fires early).
inline QCoro::Task<> waitAtLeast(int ms)
{
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    timer.start(ms);
    // The timer's own awaiter: awaiting the private timeout signal trips UBSan in Qt 6.4's dispatch.
    co_await timer;
}

// Queries: static page(offset, count) and byLetter(letter, offset), each a task of a word list.
template <typename W, typename Queries>
class PagedWordBloc : public toolkit::Bloc<PagedWordEvent<W>, PagedWordState<W>> {
    using Base = toolkit::Bloc<PagedWordEvent<W>, PagedWordState<W>>;

public:
    using WordType = W;
    using Words = QList<std::shared_ptr<W>>;
    using Initial = PagedWordInitial<W>;
    using Success = PagedWordSuccess<W>;
    using ByLetterSuccess = PagedWordByLetterSuccess<W>;
    using Failure = PagedWordFailure<W>;

    static constexpr int kFirstPageSize = 60;
    static constexpr int kPageSize = 100;
    static constexpr int kLetterPageSize = 100; // set by the by-letter queries
    static constexpr int kFirstPageMinimumMs = 250;

    PagedWordBloc()
        : Base(Initial {})
    {
        this->template on<PagedWordFetch<W>>([this](const PagedWordFetch<W> &) { return onFetch(); });
        this->template on<PagedWordFetchByLetter<W>>(
            [this](const PagedWordFetchByLetter<W> &e) { return onFetchByLetter(e.letter); });
        this->template on<PagedWordRetakeToPrecedentState<W>>(
            [this](const PagedWordRetakeToPrecedentState<W> &) -> QCoro::Task<> {
                ++listGeneration_;
                this->emit(Success { firstPage_, false });
                co_return;
            });
        this->template on<PagedReinitializeBloc<W>>(
            [this](const PagedReinitializeBloc<W> &) -> QCoro::Task<> {
                ++listGeneration_;
                firstPage_.clear();
                lastByLetterPage_.clear();
                currentLetter_ = QString();
                this->emit(Initial {});
                co_return;
            });
    }

    const Words &firstPage() const { return firstPage_; }
    const Words &lastByLetterPage() const { return lastByLetterPage_; }
    const std::optional<QString> &currentLetter() const { return currentLetter_; }

private:
    QCoro::Task<> onFetch()
    {
        const PagedWordState<W> s = this->state();
        const auto alive = this->lifetime();
        const quint64 generation = listGeneration_;
        try {
            if (std::holds_alternative<Initial>(s)) {
                // The query and the minimum wait run together.
                auto query = Queries::page(0, kFirstPageSize);
                co_await waitAtLeast(kFirstPageMinimumMs);
                Words rows = typedWords<W>(co_await std::move(query));
                if (alive.expired())
                    co_return;
                firstPage_ = rows;
                if (generation == listGeneration_)
                    this->emit(Success { std::move(rows), false });
            } else if (const auto *success = std::get_if<Success>(&s)) {
                if (success->hasReachedMax)
                    co_return;
                Words rows = typedWords<W>(co_await Queries::page(int(success->words.size()), kPageSize));
                if (alive.expired() || generation != listGeneration_)
                    co_return;
                if (rows.isEmpty())
                    this->emit(success->copyWith(std::nullopt, true));
                else
                    this->emit(Success { success->words + rows, false });
            } else if (const auto *byLetter = std::get_if<ByLetterSuccess>(&s)) {
                if (byLetter->hasReachedMax)
                    co_return;
                co_await appendLetterPage(*byLetter, currentLetter_.value_or(QString()), alive, generation);
            }
            // In a failure the holder waits for a letter or a reinitialisation.
        } catch (...) {
            if (!alive.expired() && generation == listGeneration_)
                this->emit(Failure {});
        }
    }

    QCoro::Task<> onFetchByLetter(QString letter)
    {
        const PagedWordState<W> s = this->state();
        const auto alive = this->lifetime();
        const auto *byLetter = std::get_if<ByLetterSuccess>(&s);
        const bool sameLetter = byLetter && currentLetter_ && *currentLetter_ == letter;
        // A fresh list: answers for the list shown before are no longer wanted.
        const quint64 generation = sameLetter ? listGeneration_ : ++listGeneration_;
        try {
            if (sameLetter) {
                co_await appendLetterPage(*byLetter, letter, alive, generation);
                co_return;
            }
            Words rows = typedWords<W>(co_await Queries::byLetter(letter, 0));
            if (alive.expired() || generation != listGeneration_)
                co_return;
            lastByLetterPage_ = rows;
            currentLetter_ = letter;
            const bool atEnd = rows.size() < kLetterPageSize;
            this->emit(ByLetterSuccess { std::move(rows), atEnd });
        } catch (...) {
            if (!alive.expired() && generation == listGeneration_)
                this->emit(Failure {});
        }
    }

    // The next page of the letter after the list shown; the end when it is empty.
    QCoro::Task<> appendLetterPage(
        ByLetterSuccess shown, QString letter, std::weak_ptr<void> alive, quint64 generation)
    {
        Words rows = typedWords<W>(co_await Queries::byLetter(letter, int(shown.words.size())));
        if (alive.expired() || generation != listGeneration_)
            co_return;
        lastByLetterPage_ = rows;
        if (rows.isEmpty())
            this->emit(shown.copyWith(std::nullopt, true));
        else
            this->emit(ByLetterSuccess { shown.words + rows, false });
    }

    Words firstPage_;
    Words lastByLetterPage_;
    std::optional<QString> currentLetter_;
    // Counts fresh starts of the list shown (another letter, reinitialisation, the first page again).
    quint64 listGeneration_ = 0;
};

} // namespace norvind::app
