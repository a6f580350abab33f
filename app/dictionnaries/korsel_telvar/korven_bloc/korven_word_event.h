// The events of the Korven word list holder.
#pragma once

#include "dictionnaries/korsel_telvar/paged_word_bloc.h"
#include "records/dictionary/korven_word.h"

namespace norvind::app::korven {

using WordFetch = PagedWordFetch<KorvenWord>;
using WordFetchByLetter = PagedWordFetchByLetter<KorvenWord>;
using WordRetakeToPrecedentState = PagedWordRetakeToPrecedentState<KorvenWord>;
using ReinitializeBloc = PagedReinitializeBloc<KorvenWord>;
using WordEvent = PagedWordEvent<KorvenWord>;

} // namespace norvind::app::korven
