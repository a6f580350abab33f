// Blocking work on a thread pool, awaited from an event loop's thread: the awaiting coroutine
// resumes on its own thread with the result or the exception the work threw.
#pragma once

#include <QFuture>
#include <QPromise>
#include <QThreadPool>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <exception>
#include <memory>
#include <type_traits>

namespace norvind::firebase {

template <typename F> auto runOn(QThreadPool &pool, F work) -> QCoro::Task<std::invoke_result_t<F>>
{
    using R = std::invoke_result_t<F>;
    auto promise = std::make_shared<QPromise<R>>();
    QFuture<R> future = promise->future();
    pool.start([promise, work]() mutable {
        promise->start();
        try {
            if constexpr (std::is_void_v<R>)
                work();
            else
                promise->addResult(work());
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    // Named awaits (GCC 12): docs/ARCHITECTURE.md.
    if constexpr (std::is_void_v<R>)
        co_await future;
    else
        co_return co_await future;
}

} // namespace norvind::firebase
