// Layout constants, computed at first use from the screen scaling.
#pragma once

#include <QMarginsF>

namespace norvind::app {

// 12 left and right (width-scaled), 0 above and below.
const QMarginsF &kPagePadding();
// 14 left and right (width-scaled), 18 above and below (height-scaled).
const QMarginsF &kCardPadding();

} // namespace norvind::app
