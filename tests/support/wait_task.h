// Runs a task to its end in a nested event loop for a test, handing back its result or rethrowing
// its error (QCoro::waitFor never returns when the task throws); a task that hangs fails the test
// after a time-out instead of holding it until CTest's limit.
#pragma once

#include <QEventLoop>
#include <QObject>
#include <QString>
#include <QTimer>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace norvind::testing {

// How long wait() lets one task run: far beyond any task of a passing test, well inside CTest's limit.
inline constexpr int kWaitTimeoutMs = 30000;

// Thrown by wait() when the task has not finished in time: the hung test fails with this text.
class WaitTimeout : public std::runtime_error {
public:
    explicit WaitTimeout(int ms)
        : std::runtime_error("the awaited task did not finish within " + std::to_string(ms) + " ms")
    { }
};

namespace detail {
// Shared with the coroutine, which may still resume after a time-out has ended wait().
template <typename T> struct WaitState {
    QEventLoop loop;
    bool done = false;
    std::exception_ptr error;
    std::optional<std::conditional_t<std::is_void_v<T>, int, T>> result;
};

template <typename T> QCoro::Task<> runToEnd(QCoro::Task<T> task, std::shared_ptr<WaitState<T>> state)
{
    try {
        if constexpr (std::is_void_v<T>)
            co_await task;
        else
            state->result.emplace(co_await task);
    } catch (...) {
        state->error = std::current_exception();
    }
    state->done = true;
    state->loop.quit();
}
} // namespace detail

// Runs the task in a nested event loop; throws WaitTimeout when it has not finished after timeoutMs.
template <typename T> T wait(QCoro::Task<T> task, int timeoutMs = kWaitTimeoutMs)
{
    auto state = std::make_shared<detail::WaitState<T>>();
    QCoro::Task<> runner = detail::runToEnd(std::move(task), state);
    if (!state->done) {
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &state->loop, &QEventLoop::quit);
        timer.start(timeoutMs);
        state->loop.exec();
    }
    if (!state->done)
        throw WaitTimeout(timeoutMs);
    if (state->error)
        std::rethrow_exception(state->error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*state->result);
}

// The code() of the Error the call throws, or "none" when it throws nothing.
template <typename Error> QString errorCode(const std::function<void()> &call)
{
    try {
        call();
    } catch (const Error &error) {
        return error.code();
    }
    return QStringLiteral("none");
}

} // namespace norvind::testing
