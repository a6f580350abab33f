// A thread that runs jobs one after another off the UI thread, and an awaitable that runs a job
// there and resumes the awaiting coroutine on its own thread with the result or the exception.
#pragma once

#include <QObject>
#include <QPointer>
#include <QSemaphore>
#include <QThread>

#include <coroutine>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <utility>

namespace norvind::firebase {

// An object living in the calling thread, for posting work back to it.
QObject *threadContext();

class WorkerThread : public QThread {
public:
    explicit WorkerThread(const QString &name);
    // Runs every job posted before, then stops; called by the owner before it goes.
    void shutdown();
    // Runs job on the worker thread after the jobs posted before it.
    void post(std::function<void()> job);
    QObject *receiver() const { return receiver_; }

protected:
    void run() override;

private:
    QSemaphore ready_;
    QObject *receiver_ = nullptr;
};

template <typename T> class JobAwaiter {
public:
    JobAwaiter(WorkerThread *worker, std::function<T()> job)
        : worker_(worker)
        , job_(std::move(job))
    { }
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        QObject *resumeIn = threadContext();
        worker_->post([this, handle, resumeIn] {
            try {
                result_.emplace(job_());
            } catch (...) {
                error_ = std::current_exception();
            }
            QMetaObject::invokeMethod(
                resumeIn, [handle] { handle.resume(); }, Qt::QueuedConnection);
        });
    }
    T await_resume()
    {
        if (error_)
            std::rethrow_exception(error_);
        return std::move(*result_);
    }

private:
    WorkerThread *worker_;
    std::function<T()> job_;
    std::optional<T> result_;
    std::exception_ptr error_;
};

} // namespace norvind::firebase
