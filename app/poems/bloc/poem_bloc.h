// The app-wide holder of the approved poems, read 14 at a time from the collection "poems" in one of
// three orders. One page is read at a time: a fetch while a page of the same list is being read is
// dropped. A reset starts a new list; a page of an older list that arrives late is thrown away.
#pragma once

#include "poems/bloc/poem_event.h"
#include "poems/bloc/poem_state.h"

#include <toolkit/bloc.h>

#include <functional>

namespace norvind::app {

// The order of the poem list; the position picks the fetch event (0, 1, 2 and above).
enum class PoemFilter { DateAscending, DateDescending, Likes };

// The fetch event that reads the next page in the given order.
PoemEvent fetchEventFor(PoemFilter filter);

class PoemBloc : public toolkit::Bloc<PoemEvent, PoemState> {
public:
    static constexpr int kPageSize = 14;

    // The collection read; by default "poems" of the default app, looked up at each read.
    using CollectionSource = std::function<firebase::CollectionReference()>;
    explicit PoemBloc(CollectionSource source = {});

    // The order of the list held (newest first until a fetch in another order starts a list).
    PoemFilter order() const { return order_; }

    void resetVariables() { poems_.clear(); }

private:
    QCoro::Task<> resetAndLoad();
    QCoro::Task<> fetchPoems(PoemFilter order);
    void checkUserLikes(const QList<PoemPtr> &poems) const;

    CollectionSource source_;
    QList<PoemPtr> poems_;
    PoemFilter order_ = PoemFilter::DateDescending;
    int generation_ = 0; // raised by each reset
    int readingGeneration_ = -1; // the list whose page is being read, or -1
};

} // namespace norvind::app
