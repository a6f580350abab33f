// Each caller's costly requests in flight on this instance (queries and counts: they walk a
// collection, where a read or write by path touches only the documents it names): a few run at once,
// the next ones wait their turn in the order they came, and past a bound of waiting ones a request is
// refused with resource-exhausted. One caller then keeps at most a few of the database's processors
// busy, however many such requests it sends, and the others' requests are not queued behind its own.
// Main thread only.
#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <coroutine>
#include <deque>

namespace norvind::server {

class CallerSlots {
public:
    // running: requests of one caller run at once; waiting: requests of one caller that may wait.
    CallerSlots(int running, int waiting);
    CallerSlots(const CallerSlots &) = delete;
    CallerSlots &operator=(const CallerSlots &) = delete;

    // A caller's turn to run; held until the request has its answer, then handed to the caller's next.
    class Slot {
    public:
        Slot(Slot &&other) noexcept;
        Slot &operator=(Slot &&) = delete;
        Slot(const Slot &) = delete;
        ~Slot();

    private:
        friend class CallerSlots;
        Slot(CallerSlots *slots, QString caller);
        CallerSlots *slots_;
        QString caller_;
    };

    // The caller's turn, at once or once an earlier request of the caller has ended; throws
    // FirebaseException resource-exhausted when as many of the caller's requests already wait.
    QCoro::Task<Slot> take(QString caller);

private:
    struct Turns {
        int running = 0;
        std::deque<std::coroutine_handle<>> waiting;
    };
    struct Wait {
        CallerSlots *slots;
        QString caller;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle)
        {
            slots->callers_[caller].waiting.push_back(handle);
        }
        void await_resume() const noexcept { }
    };
    void release(const QString &caller);

    int running_;
    int waiting_;
    QHash<QString, Turns> callers_;
    // Receives the resumption of a waiting request: it goes on in a later turn of the event loop,
    // not inside the answer of the request that made room.
    QObject context_;
};

} // namespace norvind::server
