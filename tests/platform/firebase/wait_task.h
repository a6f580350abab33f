// Runs a task to its end in a nested event loop for a test and returns its result or throws its
// error (QCoro::waitFor never returns when the task throws).
#pragma once

#include "firebase/firebase_exception.h"

#include <QEventLoop>
#include <QString>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <optional>

namespace norvind::firebase::testing {

template <typename T>
QCoro::Task<void> settle(
    QCoro::Task<T> *task, std::optional<T> *result, std::exception_ptr *error, QEventLoop *loop, bool *done)
{
    try {
        result->emplace(co_await *task);
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
    loop->quit();
}

template <typename T> T await(QCoro::Task<T> task)
{
    std::optional<T> result;
    std::exception_ptr error;
    QEventLoop loop;
    bool done = false;
    QCoro::Task<void> runner = settle(&task, &result, &error, &loop, &done);
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

struct Nothing { };

inline QCoro::Task<Nothing> asValue(QCoro::Task<void> task)
{
    co_await task;
    co_return Nothing {};
}

inline void await(QCoro::Task<void> task)
{
    await(asValue(std::move(task)));
}

// The code of the FirebaseException the call throws, or "none".
inline QString errorCode(const std::function<void()> &call)
{
    try {
        call();
    } catch (const FirebaseException &error) {
        return error.code();
    }
    return QStringLiteral("none");
}

} // namespace norvind::firebase::testing
