// The events of the dictionary search: a search text, or the return to the initial state.
#pragma once

#include <QString>
#include <variant>

namespace norvind::app {

struct SearchWord {
    QString query;
    bool operator==(const SearchWord &) const = default;
};

struct CancelSearch {
    bool operator==(const CancelSearch &) const = default;
};

using SearchWordEvent = std::variant<SearchWord, CancelSearch>;

} // namespace norvind::app
