// The phrasebook's paged list: pages of 80 expressions of the table "ferhold_alarsh" ordered by
// "word", or the expressions of one letter. One next page at a time per list, so several scroll
// notifications at the bottom never load a page twice.
#pragma once

#include "dictionnaries/ferhold_telvar/bloc/phrase_event.h"
#include "dictionnaries/ferhold_telvar/bloc/phrase_state.h"

namespace norvind::app {

struct FerholdQueries {
    static constexpr int kFirstPageSize = 80;
    static constexpr int kPageSize = 80;
    static constexpr int kLetterPageSize = 80;
    static constexpr bool kOneNextPageAtATime = true;
    // The page size is the queries' own (80).
    static QCoro::Task<QList<std::shared_ptr<Expression>>> page(int offset, int count);
    static QCoro::Task<QList<std::shared_ptr<Expression>>> byLetter(QString letter, int offset);
};

class FerholdBloc : public PagedListBloc<Expression, FerholdQueries> { };

} // namespace norvind::app
