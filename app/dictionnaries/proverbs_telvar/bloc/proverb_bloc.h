// The proverbs' paged list: pages of 40 proverbs of the table "kicanash" ordered by "kic", ending
// only on an empty page, or pages of 80 proverbs of one letter. One next page at a time per list,
// so several scroll notifications at the bottom never load a page twice.
#pragma once

#include "dictionnaries/proverbs_telvar/bloc/proverb_event.h"
#include "dictionnaries/proverbs_telvar/bloc/proverb_state.h"

namespace norvind::app {

struct ProverbQueries {
    static constexpr int kFirstPageSize = 40;
    static constexpr int kPageSize = 40;
    static constexpr int kLetterPageSize = 80;
    static constexpr bool kOneNextPageAtATime = true;
    // The page size is the queries' own.
    static QCoro::Task<QList<std::shared_ptr<Proverb>>> page(int offset, int count);
    static QCoro::Task<QList<std::shared_ptr<Proverb>>> byLetter(QString letter, int offset);
};

class ProverbBloc : public PagedListBloc<Proverb, ProverbQueries> { };

} // namespace norvind::app
