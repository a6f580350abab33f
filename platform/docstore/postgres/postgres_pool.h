// Connections on worker threads, for work that awaits the database from an event loop's thread: a
// job runs on one of them with its connection and the awaiting coroutine resumes on its own thread
// with the result or the exception. A job that finds its session gone before any statement
// succeeded (the database restarted meanwhile) runs once more on a fresh one; a job that lost a race
// with another session runs again, a few times at most.
#pragma once

#include "docstore/postgres/postgres_connection.h"
#include "docstore/storage_engine.h"
#include "firebase/worker_thread.h"

#include <qcoro/qcorotask.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace norvind::docstore::postgres {

class Pool {
public:
    // Connects size connections; throws FirebaseException "unavailable" when the database cannot
    // be reached.
    Pool(const QString &conninfo, int size);
    ~Pool();
    Pool(const Pool &) = delete;
    Pool &operator=(const Pool &) = delete;

    template <typename T> QCoro::Task<T> run(std::function<T(Connection &)> job)
    {
        Slot &slot = next();
        Connection *connection = slot.connection.get();
        JobAwaiter<T> awaiter(slot.worker.get(), [job, connection] { return runJob(*connection, job); });
        co_return co_await awaiter;
    }

private:
    static constexpr int kRaceAttempts = 3;

    template <typename T> static T runJob(Connection &connection, const std::function<T(Connection &)> &job)
    {
        for (int attempt = 1;; ++attempt) {
            if (!connection.isAlive())
                connection.reconnect(); // a failed attempt leaves it to the job's first statement to say so
            const quint64 before = connection.completed();
            try {
                return job(connection);
            } catch (const FirebaseException &error) {
                const bool freshStart = error.code() == QLatin1String("unavailable")
                    && connection.completed() == before && attempt == 1 && !connection.isOk();
                if (!freshStart)
                    throw;
            } catch (const RetryTransaction &) {
                if (attempt >= kRaceAttempts)
                    throw FirebaseException(QStringLiteral("aborted"),
                        QStringLiteral("The request collided with others; try again."));
            }
        }
    }

    struct Slot {
        std::unique_ptr<WorkerThread> worker;
        std::unique_ptr<Connection> connection;
    };
    Slot &next();
    std::vector<Slot> slots_;
    std::atomic<unsigned> turn_ { 0 };
};

} // namespace norvind::docstore::postgres
