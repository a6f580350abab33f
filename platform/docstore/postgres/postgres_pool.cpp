// The pool's worker threads and their connections.
#include "docstore/postgres/postgres_pool.h"

namespace norvind::docstore::postgres {

// Each slot pairs a worker thread with its own connection; a connection that cannot reach the
// database throws "unavailable", which ends the construction there.
Pool::Pool(const QString &conninfo, int size)
{
    for (int i = 0; i < size; ++i) {
        Slot slot;
        slot.worker = std::make_unique<WorkerThread>(QStringLiteral("database %1").arg(i));
        slot.connection = std::make_unique<Connection>(conninfo);
        slots_.push_back(std::move(slot));
    }
}

Pool::~Pool()
{
    // Each worker is shut down before the vector destroys the connections its jobs use.
    for (Slot &slot : slots_)
        slot.worker->shutdown();
}

Pool::Slot &Pool::next()
{
    // Round robin: turn_ advances atomically per call, so with 3 slots calls 0, 1, 2, 3 pick slots
    // 0, 1, 2, 0.
    return slots_.at(turn_++ % slots_.size());
}

} // namespace norvind::docstore::postgres
