// The Korven dictionary's paged word list: pages of the table "korven_telvar" ordered by "word1",
// or the words of one (lower-cased) letter.
#pragma once

#include "dictionnaries/korsel_telvar/korven_bloc/korven_word_event.h"
#include "dictionnaries/korsel_telvar/korven_bloc/korven_word_state.h"

namespace norvind::app {

struct KorvenWordQueries : WordPageSizes {
    static QCoro::Task<QList<std::shared_ptr<KorvenWord>>> page(int offset, int count);
    static QCoro::Task<QList<std::shared_ptr<KorvenWord>>> byLetter(QString letter, int offset);
};

class KorvenWordBloc : public PagedWordBloc<KorvenWord, KorvenWordQueries> { };

} // namespace norvind::app
