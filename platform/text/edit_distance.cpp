#include <text/edit_distance.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace norvind::text {

int editDistance(const std::u32string &a, const std::u32string &b, int limit)
{
    const int n = int(a.size());
    const int m = int(b.size());
    if (std::abs(n - m) > limit)
        return limit + 1;
    // Two rows of the table are enough; they stay allocated for the next call on this thread.
    thread_local std::vector<int> previous;
    thread_local std::vector<int> current;
    previous.resize(m + 1);
    current.resize(m + 1);
    for (int j = 0; j <= m; ++j)
        previous[j] = j;
    for (int i = 1; i <= n; ++i) {
        current[0] = i;
        int rowMinimum = current[0];
        for (int j = 1; j <= m; ++j) {
            const int substitution = previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
            current[j] = std::min({ previous[j] + 1, current[j - 1] + 1, substitution });
            rowMinimum = std::min(rowMinimum, current[j]);
        }
        if (rowMinimum > limit)
            return limit + 1;
        std::swap(previous, current);
    }
    return std::min(previous[m], limit + 1);
}

int editDistance(const QString &a, const QString &b)
{
    const std::u32string left = a.toStdU32String();
    const std::u32string right = b.toStdU32String();
    // The distance never exceeds the longer length, so this limit never stops early.
    return editDistance(left, right, int(std::max(left.size(), right.size())));
}

} // namespace norvind::text
