// The states of the proverbs' list holder.
#pragma once

#include "dictionnaries/paged_list_bloc.h"
#include "records/dictionary/proverb.h"

namespace norvind::app::proverbs {

using ProverbInitial = PagedListInitial<Proverb>;
using ProverbSuccess = PagedListSuccess<Proverb>;
using ProverbsByLetterSuccess = PagedListByLetterSuccess<Proverb>;
using ProverbFailure = PagedListFailure<Proverb>;
using ProverbState = PagedListState<Proverb>;

} // namespace norvind::app::proverbs
