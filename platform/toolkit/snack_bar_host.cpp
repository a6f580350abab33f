/*
 * Holds the one visible snack bar: show() sets its text and kind and restarts a single-shot timer
 * whose timeout calls hideCurrent(), and unmounting hides it at once.
 */
#include "toolkit/snack_bar_host.h"

namespace norvind::toolkit {

SnackBarHost::SnackBarHost(QObject *parent)
    : QObject(parent)
{
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer); // each snack bar stays its whole duration
    connect(&timer_, &QTimer::timeout, this, &SnackBarHost::hideCurrent);
}

void SnackBarHost::setMounted(bool m)
{
    if (m == mounted_)
        return;
    mounted_ = m;
    if (!m)
        hideCurrent();
    Q_EMIT mountedChanged();
}

bool SnackBarHost::show(const QString &message, Kind kind, int durationMs)
{
    if (!mounted_)
        return false;
    message_ = message;
    kind_ = kind;
    visible_ = true;
    // Bumped on every show, so views can tell a new snack bar from a repeat with the same message.
    ++serial_;
    timer_.start(durationMs);
    Q_EMIT currentChanged();
    return true;
}

void SnackBarHost::hideCurrent()
{
    timer_.stop();
    if (!visible_)
        return;
    visible_ = false;
    Q_EMIT currentChanged();
}

} // namespace norvind::toolkit
