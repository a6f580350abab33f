// Turns of each caller's costly requests.
#include "caller_slots.h"

#include <firebase/firebase_exception.h>

namespace norvind::server {

// Clamps the bounds so that at least one request of a caller runs and a negative waiting bound
// becomes zero; with waiting 0, a busy caller is refused at once.
CallerSlots::CallerSlots(int running, int waiting)
    : running_(qMax(1, running))
    , waiting_(qMax(0, waiting))
{ }

CallerSlots::Slot::Slot(CallerSlots *slots, QString caller)
    : slots_(slots)
    , caller_(std::move(caller))
{ }

// Nulls the source's slots_ so that only the moved-to Slot gives the turn back when it is
// destroyed.
CallerSlots::Slot::Slot(Slot &&other) noexcept
    : slots_(std::exchange(other.slots_, nullptr))
    , caller_(std::move(other.caller_))
{ }

CallerSlots::Slot::~Slot()
{
    if (slots_)
        slots_->release(caller_);
}

QCoro::Task<CallerSlots::Slot> CallerSlots::take(QString caller)
{
    // operator[] makes an empty Turns for a caller not seen yet; release() erases it once its
    // running count falls to zero.
    Turns &turns = callers_[caller];
    if (turns.running < running_) {
        ++turns.running;
    } else {
        if (qsizetype(turns.waiting.size()) >= waiting_)
            throw firebase::FirebaseException(QStringLiteral("resource-exhausted"),
                QStringLiteral("Too many queries at once: at most %1 run and %2 wait per caller; send "
                               "the next once one is answered.")
                    .arg(running_)
                    .arg(waiting_));
        // The turn is handed over as it stands: release() keeps it counted as running.
        // Named awaits (GCC 12): docs/ARCHITECTURE.md.
        Wait wait { this, caller };
        co_await wait;
    }
    Slot slot(this, caller);
    co_return std::move(slot);
}

void CallerSlots::release(const QString &caller)
{
    const auto it = callers_.find(caller);
    if (it == callers_.end())
        return;
    if (!it->waiting.empty()) {
        const std::coroutine_handle<> next = it->waiting.front();
        it->waiting.pop_front();
        QMetaObject::invokeMethod(
            &context_, [next] { next.resume(); }, Qt::QueuedConnection);
        return;
    }
    // The count drops only when no request waits. For example, with running 2 and both requests
    // done, the second release erases the caller's entry.
    if (--it->running <= 0)
        callers_.erase(it);
}

} // namespace norvind::server
