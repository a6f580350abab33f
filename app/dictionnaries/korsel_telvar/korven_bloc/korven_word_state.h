// The states of the Korven word list holder.
#pragma once

#include "dictionnaries/korsel_telvar/paged_word_bloc.h"
#include "records/dictionary/korven_word.h"

namespace norvind::app::korven {

using WordInitial = PagedWordInitial<KorvenWord>;
using WordSuccess = PagedWordSuccess<KorvenWord>;
using WordByLetterSuccess = PagedWordByLetterSuccess<KorvenWord>;
using WordFailure = PagedWordFailure<KorvenWord>;
using WordState = PagedWordState<KorvenWord>;

} // namespace norvind::app::korven
