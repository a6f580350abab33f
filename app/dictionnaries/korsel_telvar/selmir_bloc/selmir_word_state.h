// The states of the Selmir word list holder.
#pragma once

#include "dictionnaries/korsel_telvar/paged_word_bloc.h"
#include "records/dictionary/selmir_word.h"

namespace norvind::app::selmir {

using SelmirWordInitial = PagedWordInitial<SelmirWord>;
using WordSuccess = PagedWordSuccess<SelmirWord>;
using WordByLetterSuccess = PagedWordByLetterSuccess<SelmirWord>;
using WordFailure = PagedWordFailure<SelmirWord>;
using WordState = PagedWordState<SelmirWord>;

} // namespace norvind::app::selmir
