// The states of the Selmir word list holder.
#pragma once

#include "dictionnaries/korsel_telvar/model/selmir_word.h"
#include "dictionnaries/korsel_telvar/paged_word_bloc.h"

namespace norvind::app::selmir {

using SelmirWordInitial = PagedWordInitial<SelmirWord>;
using WordSuccess = PagedWordSuccess<SelmirWord>;
using WordByLetterSuccess = PagedWordByLetterSuccess<SelmirWord>;
using WordFailure = PagedWordFailure<SelmirWord>;
using WordState = PagedWordState<SelmirWord>;

} // namespace norvind::app::selmir
