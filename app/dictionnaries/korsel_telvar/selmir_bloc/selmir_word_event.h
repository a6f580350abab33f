// The events of the Selmir word list holder.
#pragma once

#include "dictionnaries/korsel_telvar/paged_word_bloc.h"
#include "records/dictionary/selmir_word.h"

namespace norvind::app::selmir {

using WordFetch = PagedWordFetch<SelmirWord>;
using WordFetchByLetterSelmir = PagedWordFetchByLetter<SelmirWord>;
using WordRetakeToPrecedentState = PagedWordRetakeToPrecedentState<SelmirWord>;
using ReinitializeBloc = PagedReinitializeBloc<SelmirWord>;
using WordEventSelmir = PagedWordEvent<SelmirWord>;

} // namespace norvind::app::selmir
