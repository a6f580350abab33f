// The events of the phrasebook's list holder: the next page, a letter's list, and the retry's
// return to nothing loaded.
#pragma once

#include "dictionnaries/paged_list_bloc.h"
#include "records/dictionary/expression.h"

namespace norvind::app::ferhold {

using PhraseFetch = PagedListFetch<Expression>;
// The letter exactly as the index bar shows it (upper case, or the palochka).
using PhraseFetchByLetter = PagedListFetchByLetter<Expression>;
using ReinitializeBloc = PagedListReinitialize<Expression>;
using PhraseEvent = PagedListEvent<Expression>;

} // namespace norvind::app::ferhold
