// The in-process runtime of callable functions: a registry of C++ handlers by region and name,
// called with the caller's verified identity and raced against the call's time-out.
#include "firebase/functions.h"

#include "firebase/firebase_app.h"
#include "firebase/logging.h"
#include "firebase/worker_thread.h"

#include <QDebug>
#include <QHash>
#include <QTimer>

#include <coroutine>
#include <memory>

namespace norvind::firebase {

namespace {

QHash<QString, CallableHandler> &registry()
{
    static QHash<QString, CallableHandler> handlers;
    return handlers;
}

FirebaseFunctions::RemoteCaller &remoteCaller()
{
    static FirebaseFunctions::RemoteCaller caller;
    return caller;
}

QString keyOf(const QString &region, const QString &name)
{
    return region + QLatin1Char('/') + name;
}

struct CallState {
    bool finished = false;
    bool timedOut = false;
    QVariant result;
    std::exception_ptr error;
    std::coroutine_handle<> waiter;
    QObject *resumeIn = nullptr;

    void wake()
    {
        if (!waiter)
            return;
        // Resumed from the event loop, never from inside the handler's own resumption.
        QMetaObject::invokeMethod(
            resumeIn, [handle = std::exchange(waiter, {})] { handle.resume(); }, Qt::QueuedConnection);
    }
};

struct CallAwaiter {
    std::shared_ptr<CallState> state;
    bool await_ready() const noexcept { return state->finished || state->timedOut; }
    void await_suspend(std::coroutine_handle<> handle) { state->waiter = handle; }
    void await_resume() const noexcept { }
};

QCoro::Task<void> runHandler(
    std::shared_ptr<CallState> state, CallableHandler handler, CallableContext context, QVariant data)
{
    try {
        QCoro::Task<QVariant> task = handler(std::move(context), std::move(data));
        state->result = co_await task;
    } catch (...) {
        state->error = std::current_exception();
    }
    state->finished = true;
    state->wake();
}

} // namespace

QCoro::Task<HttpsCallableResult> callRegistered(
    QString region, QString name, CallableContext context, QVariant data, HttpsCallableOptions options)
{
    const CallableHandler handler = registry().value(keyOf(region, name));
    if (!handler)
        throw FirebaseException(QStringLiteral("not-found"), QStringLiteral("NOT_FOUND"));

    auto state = std::make_shared<CallState>();
    state->resumeIn = threadContext();
    QTimer::singleShot(options.timeout, state->resumeIn, [state] {
        if (state->finished)
            return;
        state->timedOut = true;
        state->wake();
    });
    // A function that outlives its time-out runs on to its end, like a hosted one; its answer is
    // dropped.
    runHandler(state, handler, std::move(context), std::move(data));
    CallAwaiter awaiter { state };
    co_await awaiter;

    if (!state->finished)
        throw FirebaseException(QStringLiteral("deadline-exceeded"), QStringLiteral("DEADLINE_EXCEEDED"));
    if (state->error) {
        try {
            std::rethrow_exception(state->error);
        } catch (const FirebaseException &) {
            throw;
        } catch (const std::exception &error) {
            // The caller learns only that the function failed, as from a hosted function.
            qCWarning(lcFirebase) << "callable" << name << "failed:" << error.what();
            throw FirebaseException(QStringLiteral("internal"), QStringLiteral("INTERNAL"));
        } catch (...) {
            throw FirebaseException(QStringLiteral("internal"), QStringLiteral("INTERNAL"));
        }
    }
    co_return HttpsCallableResult { state->result };
}

QCoro::Task<HttpsCallableResult> HttpsCallable::call(QVariant data) const
{
    // With norvind-server the function runs there, as the signed-in user of the token.
    if (const FirebaseApp *app = FirebaseApp::instance(); app && app->remote()) {
        if (!remoteCaller())
            throw FirebaseException(QStringLiteral("unavailable"),
                QStringLiteral("the remote functions are not installed in this program"));
        return remoteCaller()(app->remote(), region_, name_, options_, std::move(data));
    }
    // The caller is taken now, on the calling thread, from the verified identity.
    return callRegistered(region_, name_, CallableContext { currentCaller() }, std::move(data), options_);
}

FirebaseFunctions FirebaseFunctions::instanceFor(const QString &region)
{
    FirebaseFunctions functions;
    functions.region_ = region;
    return functions;
}

void FirebaseFunctions::setRemoteCaller(RemoteCaller caller)
{
    remoteCaller() = std::move(caller);
}

HttpsCallable FirebaseFunctions::httpsCallable(const QString &name, HttpsCallableOptions options) const
{
    HttpsCallable callable;
    callable.region_ = region_;
    callable.name_ = name;
    callable.options_ = options;
    return callable;
}

void registerCallable(const QString &region, const QString &name, CallableHandler handler)
{
    registry().emplace(keyOf(region, name), std::move(handler)); // replaces an earlier one
}

void unregisterCallable(const QString &region, const QString &name)
{
    registry().remove(keyOf(region, name));
}

} // namespace norvind::firebase
