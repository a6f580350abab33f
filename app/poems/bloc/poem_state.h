// The states of the poem list holder. A success holds every poem read since the last reset, in
// reading order, and the cursor behind its latest page.
#pragma once

#include "records/poems/poem.h"

#include <firebase/firestore.h>

#include <QList>
#include <optional>
#include <variant>

namespace norvind::app {

struct PoemInitial {
    bool operator==(const PoemInitial &) const = default;
};
struct PoemLoading {
    bool operator==(const PoemLoading &) const = default;
};
struct PoemSuccess {
    QList<PoemPtr> poems; // compared by identity: the screens share these objects
    std::optional<firebase::DocumentSnapshot> lastDocument;
    bool hasMore = true;
    bool operator==(const PoemSuccess &) const = default;
};
// The first page of an order could not be read: the screens say so instead of waiting for ever.
struct PoemFailure {
    bool operator==(const PoemFailure &) const = default;
};

using PoemState = std::variant<PoemInitial, PoemLoading, PoemSuccess, PoemFailure>;

} // namespace norvind::app
