// Levenshtein distance: the fewest insertions, deletions and substitutions of single code points
// that turn one text into the other.
#pragma once

#include <QString>

#include <string>

namespace norvind::text {

// Stops early and answers limit + 1 once the distance exceeds limit (limit >= 0).
int editDistance(const std::u32string &a, const std::u32string &b, int limit);

// The full distance, in code points.
int editDistance(const QString &a, const QString &b);

} // namespace norvind::text
