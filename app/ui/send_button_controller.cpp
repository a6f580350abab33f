/*
 * Moves the button's look as the form calls in. Success and error start a single-shot timer whose
 * timeout returns the look to Idle and emits returnedToIdle. Any move to Idle or Loading stops
 * that timer first.
 */
#include "ui/send_button_controller.h"

namespace norvind::app {

SendButtonController::SendButtonController(QObject *parent)
    : QObject(parent)
{
    resetTimer_.setSingleShot(true);
    resetTimer_.setInterval(2000);
    connect(&resetTimer_, &QTimer::timeout, this, [this] {
        setLook(Look::Idle);
        Q_EMIT returnedToIdle();
    });
}

void SendButtonController::setResetDelay(int ms)
{
    if (ms == resetTimer_.interval())
        return;
    resetTimer_.setInterval(ms);
    Q_EMIT resetDelayChanged();
}

void SendButtonController::finish(Look look)
{
    setLook(look);
    // Restarting the timer means a second success within the delay waits the full delay again.
    resetTimer_.start();
}

void SendButtonController::setLook(Look look)
{
    // This keeps a pending timeout from jumping back to Idle after a reset or a new start.
    if (look != Look::Success && look != Look::Error)
        resetTimer_.stop();
    if (look == look_)
        return;
    look_ = look;
    Q_EMIT lookChanged();
}

} // namespace norvind::app
