// The paged list state holder that the dictionaries, the phrasebook and the proverbs share: the
// whole table in its order or the records of one letter, page by page. Each list instantiates it
// with its own record kind, so its events and states are types of its own; the page sizes come from
// its query type.
#pragma once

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

template <typename R> struct PagedListInitial {
    bool operator==(const PagedListInitial &) const = default;
};

// The full list. `words` holds the records shown, whatever their kind (words, expressions, proverbs).
template <typename R> struct PagedListSuccess {
    QList<std::shared_ptr<R>> words;
    bool hasReachedMax = false;
    PagedListSuccess copyWith(
        std::optional<QList<std::shared_ptr<R>>> newWords, std::optional<bool> newHasReachedMax) const
    {
        return { newWords.value_or(words), newHasReachedMax.value_or(hasReachedMax) };
    }
    bool operator==(const PagedListSuccess &) const = default;
};

template <typename R> struct PagedListByLetterSuccess {
    QList<std::shared_ptr<R>> words;
    bool hasReachedMax = false;
    PagedListByLetterSuccess copyWith(
        std::optional<QList<std::shared_ptr<R>>> newWords, std::optional<bool> newHasReachedMax) const
    {
        return { newWords.value_or(words), newHasReachedMax.value_or(hasReachedMax) };
    }
    bool operator==(const PagedListByLetterSuccess &) const = default;
};

template <typename R> struct PagedListFailure {
    bool operator==(const PagedListFailure &) const = default;
};

template <typename R>
using PagedListState = std::variant<PagedListInitial<R>, PagedListSuccess<R>, PagedListByLetterSuccess<R>,
    PagedListFailure<R>>;

template <typename R> struct PagedListFetch {
    bool operator==(const PagedListFetch &) const = default;
};

template <typename R> struct PagedListFetchByLetter {
    QString letter;
    bool operator==(const PagedListFetchByLetter &) const = default;
};

template <typename R> struct PagedListRetakeToPrecedentState {
    bool operator==(const PagedListRetakeToPrecedentState &) const = default;
};

template <typename R> struct PagedListReinitialize {
    bool operator==(const PagedListReinitialize &) const = default;
};

template <typename R>
using PagedListEvent = std::variant<PagedListFetch<R>, PagedListFetchByLetter<R>,
    PagedListRetakeToPrecedentState<R>, PagedListReinitialize<R>>;

// The records of a query answer as the holder's record kind.
template <typename R, typename List> QList<std::shared_ptr<R>> typedRecords(const List &list)
{
    QList<std::shared_ptr<R>> out;
    out.reserve(list.size());
    for (const auto &r : list) {
        if constexpr (std::is_same_v<std::decay_t<decltype(r)>, std::shared_ptr<R>>)
            out.push_back(r);
        else
            out.push_back(std::static_pointer_cast<R>(r));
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

// Queries: static page(offset, count) and byLetter(letter, offset), each a task of a record list,
// and the sizes kFirstPageSize, kPageSize and kLetterPageSize (the by-letter queries' page size).
// With kOneNextPageAtATime, a next page asked for while a page of the same list is on its way is not
// asked again: several scroll notifications at the bottom would otherwise load one page twice.
template <typename R, typename Queries>
class PagedListBloc : public toolkit::Bloc<PagedListEvent<R>, PagedListState<R>> {
    using Base = toolkit::Bloc<PagedListEvent<R>, PagedListState<R>>;

public:
    using RecordType = R;
    using Records = QList<std::shared_ptr<R>>;
    using Initial = PagedListInitial<R>;
    using Success = PagedListSuccess<R>;
    using ByLetterSuccess = PagedListByLetterSuccess<R>;
    using Failure = PagedListFailure<R>;

    static constexpr int kFirstPageSize = Queries::kFirstPageSize;
    static constexpr int kPageSize = Queries::kPageSize;
    static constexpr int kLetterPageSize = Queries::kLetterPageSize;
    static constexpr bool kOneNextPageAtATime = Queries::kOneNextPageAtATime;
    static constexpr int kFirstPageMinimumMs = 250;

    PagedListBloc()
        : Base(Initial {})
    {
        this->template on<PagedListFetch<R>>([this](const PagedListFetch<R> &) { return onFetch(); });
        this->template on<PagedListFetchByLetter<R>>(
            [this](const PagedListFetchByLetter<R> &e) { return onFetchByLetter(e.letter); });
        this->template on<PagedListRetakeToPrecedentState<R>>(
            [this](const PagedListRetakeToPrecedentState<R> &) -> QCoro::Task<> {
                ++listGeneration_;
                this->emit(Success { firstPage_, false });
                co_return;
            });
        this->template on<PagedListReinitialize<R>>(
            [this](const PagedListReinitialize<R> &) -> QCoro::Task<> {
                ++listGeneration_;
                firstPage_.clear();
                lastByLetterPage_.clear();
                currentLetter_ = QString();
                this->emit(Initial {});
                co_return;
            });
    }

    const Records &firstPage() const { return firstPage_; }
    const Records &lastByLetterPage() const { return lastByLetterPage_; }
    const std::optional<QString> &currentLetter() const { return currentLetter_; }

private:
    // Marks a page of the list shown as on its way until the returned guard ends; answers whether
    // the page should be asked for at all.
    struct InFlight {
        InFlight(PagedListBloc *bloc, std::weak_ptr<void> alive, quint64 generation)
            : bloc(bloc)
            , alive(std::move(alive))
            , generation(generation)
        { }
        InFlight(const InFlight &) = delete;
        InFlight &operator=(const InFlight &) = delete;
        PagedListBloc *bloc;
        std::weak_ptr<void> alive;
        quint64 generation;
        ~InFlight()
        {
            if (bloc && !alive.expired() && bloc->pageInFlight_ == generation)
                bloc->pageInFlight_.reset();
        }
    };
    std::optional<InFlight> startPage(const std::weak_ptr<void> &alive, quint64 generation)
    {
        if (kOneNextPageAtATime && pageInFlight_ == generation)
            return std::nullopt;
        pageInFlight_ = generation;
        return std::optional<InFlight>(std::in_place, this, alive, generation);
    }

    QCoro::Task<> onFetch()
    {
        const PagedListState<R> s = this->state();
        const auto alive = this->lifetime();
        const quint64 generation = listGeneration_;
        const auto *success = std::get_if<Success>(&s);
        const auto *byLetter = std::get_if<ByLetterSuccess>(&s);
        if (std::holds_alternative<Failure>(s) || (success && success->hasReachedMax)
            || (byLetter && byLetter->hasReachedMax))
            co_return; // a failure waits for a letter or a reinitialisation; an ended list stays
        const auto page = startPage(alive, generation);
        if (!page)
            co_return;
        try {
            if (std::holds_alternative<Initial>(s)) {
                // The query and the minimum wait run together.
                auto query = Queries::page(0, kFirstPageSize);
                co_await waitAtLeast(kFirstPageMinimumMs);
                Records rows = typedRecords<R>(co_await std::move(query));
                if (alive.expired())
                    co_return;
                firstPage_ = rows;
                if (generation == listGeneration_)
                    this->emit(Success { std::move(rows), false });
            } else if (success) {
                Records rows = typedRecords<R>(co_await Queries::page(int(success->words.size()), kPageSize));
                if (alive.expired() || generation != listGeneration_)
                    co_return;
                if (rows.isEmpty())
                    this->emit(success->copyWith(std::nullopt, true));
                else
                    this->emit(Success { success->words + rows, false });
            } else if (byLetter) {
                co_await appendLetterPage(*byLetter, currentLetter_.value_or(QString()), alive, generation);
            }
        } catch (...) {
            if (!alive.expired() && generation == listGeneration_)
                this->emit(Failure {});
        }
    }

    QCoro::Task<> onFetchByLetter(QString letter)
    {
        const PagedListState<R> s = this->state();
        const auto alive = this->lifetime();
        const auto *byLetter = std::get_if<ByLetterSuccess>(&s);
        const bool sameLetter = byLetter && currentLetter_ && *currentLetter_ == letter;
        // A fresh list: answers for the list shown before are no longer wanted.
        const quint64 generation = sameLetter ? listGeneration_ : ++listGeneration_;
        const auto page = startPage(alive, generation);
        if (!page)
            co_return;
        try {
            if (sameLetter) {
                co_await appendLetterPage(*byLetter, letter, alive, generation);
                co_return;
            }
            Records rows = typedRecords<R>(co_await Queries::byLetter(letter, 0));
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
        Records rows = typedRecords<R>(co_await Queries::byLetter(letter, int(shown.words.size())));
        if (alive.expired() || generation != listGeneration_)
            co_return;
        lastByLetterPage_ = rows;
        if (rows.isEmpty())
            this->emit(shown.copyWith(std::nullopt, true));
        else
            this->emit(ByLetterSuccess { shown.words + rows, false });
    }

    Records firstPage_;
    Records lastByLetterPage_;
    std::optional<QString> currentLetter_;
    // Counts fresh starts of the list shown (another letter, reinitialisation, the first page again).
    quint64 listGeneration_ = 0;
    // The generation whose page is on its way, if any.
    std::optional<quint64> pageInFlight_;
};

} // namespace norvind::app
