// The events of the proverbs' list holder: the next page, a letter's list, and the retry's return
// to nothing loaded.
#pragma once

#include "dictionnaries/paged_list_bloc.h"
#include "records/dictionary/proverb.h"

namespace norvind::app::proverbs {

using ProverbFetch = PagedListFetch<Proverb>;
// The letter exactly as the index bar shows it (upper case, or the palochka).
using ProverbFetchByLetter = PagedListFetchByLetter<Proverb>;
using ReinitializeBloc = PagedListReinitialize<Proverb>;
using ProverbEvent = PagedListEvent<Proverb>;

} // namespace norvind::app::proverbs
