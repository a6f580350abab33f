// The events of the poem list holder: a reset, and the next page in one of three orders.
#pragma once

#include <variant>

namespace norvind::app {

struct ReinitializeBloc {
    bool operator==(const ReinitializeBloc &) const = default;
};
struct PoemFetch {
    bool operator==(const PoemFetch &) const = default;
};
struct PoemFetchByAscendingDate {
    bool operator==(const PoemFetchByAscendingDate &) const = default;
};
struct PoemFetchByLikes {
    bool operator==(const PoemFetchByLikes &) const = default;
};

using PoemEvent = std::variant<ReinitializeBloc, PoemFetch, PoemFetchByAscendingDate, PoemFetchByLikes>;

} // namespace norvind::app
