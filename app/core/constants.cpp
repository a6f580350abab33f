#include "core/constants.h"

#include <toolkit/screen_scaling.h>

namespace norvind::app {

const QMarginsF &kPagePadding()
{
    static const QMarginsF p = [] {
        const auto &s = toolkit::ScreenScaling::instance();
        return QMarginsF(s.w(12), 0, s.w(12), 0);
    }();
    return p;
}

const QMarginsF &kCardPadding()
{
    static const QMarginsF p = [] {
        const auto &s = toolkit::ScreenScaling::instance();
        return QMarginsF(s.w(14), s.h(18), s.w(14), s.h(18));
    }();
    return p;
}

} // namespace norvind::app
