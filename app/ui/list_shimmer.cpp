/*
 * Returns per-row skeleton bar widths from a generator reseeded on each call, so the rows repeat:
 * widths(3) gives the first three rows of widths(5).
 */
#include "ui/list_shimmer.h"

#include <QRandomGenerator>
#include <QVariantMap>

namespace norvind::app {

QVariantList ListShimmerWidths::widths(int rows) const
{
    QRandomGenerator random(42);
    QVariantList out;
    for (int i = 0; i < rows; ++i) {
        const int a = int(random.bounded(80));
        const int b = int(random.bounded(50));
        out.push_back(
            QVariantMap { { QStringLiteral("upper"), 100 + a }, { QStringLiteral("lower"), 60 + b } });
    }
    return out;
}

} // namespace norvind::app
