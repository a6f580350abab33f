// The paged word list state holder that the Korven and Selmir dictionaries share: the whole
// dictionary in alphabetical order or the words of one letter, page by page. Each dictionary
// instantiates it with its own word kind, so its events and states are types of its own.
#pragma once

#include "dictionnaries/paged_list_bloc.h"
#include "records/dictionary/abstract_word.h"

namespace norvind::app {

template <typename W> using PagedWordInitial = PagedListInitial<W>;
template <typename W> using PagedWordSuccess = PagedListSuccess<W>;
template <typename W> using PagedWordByLetterSuccess = PagedListByLetterSuccess<W>;
template <typename W> using PagedWordFailure = PagedListFailure<W>;
template <typename W> using PagedWordState = PagedListState<W>;

template <typename W> using PagedWordFetch = PagedListFetch<W>;
template <typename W> using PagedWordFetchByLetter = PagedListFetchByLetter<W>;
template <typename W> using PagedWordRetakeToPrecedentState = PagedListRetakeToPrecedentState<W>;
template <typename W> using PagedReinitializeBloc = PagedListReinitialize<W>;
template <typename W> using PagedWordEvent = PagedListEvent<W>;

template <typename W, typename List> QList<std::shared_ptr<W>> typedWords(const List &list)
{
    return typedRecords<W>(list);
}

// The word pages: a first page of 60, then pages of 100; a letter's pages hold 100.
struct WordPageSizes {
    static constexpr int kFirstPageSize = 60;
    static constexpr int kPageSize = 100;
    static constexpr int kLetterPageSize = 100; // set by the by-letter queries
    // A next page asked for while one is on its way is not asked again: the list would otherwise
    // be set back to one page twice over and jump.
    static constexpr bool kOneNextPageAtATime = true;
};

template <typename W, typename Queries> class PagedWordBloc : public PagedListBloc<W, Queries> {
public:
    using WordType = W;
    using Words = QList<std::shared_ptr<W>>;
};

} // namespace norvind::app
