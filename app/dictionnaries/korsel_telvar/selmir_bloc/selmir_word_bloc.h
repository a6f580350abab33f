// The Selmir dictionary's paged word list: pages of the table "selmir_telvar" ordered by "word",
// or the words of one letter as the index bar shows it.
#pragma once

#include "dictionnaries/korsel_telvar/selmir_bloc/selmir_word_event.h"
#include "dictionnaries/korsel_telvar/selmir_bloc/selmir_word_state.h"

namespace norvind::app {

struct SelmirWordQueries : WordPageSizes {
    static QCoro::Task<QList<std::shared_ptr<SelmirWord>>> page(int offset, int count);
    static QCoro::Task<QList<std::shared_ptr<SelmirWord>>> byLetter(QString letter, int offset);
};

class SelmirWordBloc : public PagedWordBloc<SelmirWord, SelmirWordQueries> { };

} // namespace norvind::app
