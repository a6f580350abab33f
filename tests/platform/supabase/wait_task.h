// Runs a task to its end in a nested event loop and hands back its result or rethrows its error
// (QCoro::waitFor swallows errors).
#pragma once

#include <QEventLoop>
#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>

namespace norvind::supabase::testing {

template <typename T> T waitTask(QCoro::Task<T> task)
{
    QEventLoop loop;
    bool done = false;
    std::exception_ptr error;
    std::optional<T> result;
    // The lambda outlives the coroutine: both end inside this function.
    auto run = [&]() -> QCoro::Task<> {
        try {
            result.emplace(co_await task);
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto runner = run();
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

} // namespace norvind::supabase::testing
