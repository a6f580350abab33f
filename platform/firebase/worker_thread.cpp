// The job thread of the embedded services and the per-thread context used to resume on a thread.
#include "firebase/worker_thread.h"

#include <QCoreApplication>

namespace norvind::firebase {

QObject *threadContext()
{
    // The main thread's context is never deleted: work finishing while the application object
    // goes away (static stores outliving it) must still find a live object to post to.
    static QObject *mainContext = nullptr;
    QThread *thread = QThread::currentThread();
    const bool isMain = QCoreApplication::instance()
        ? thread == QCoreApplication::instance()->thread()
        : thread == QThread::currentThread() && mainContext && mainContext->thread() == thread;
    if (isMain) {
        if (!mainContext)
            mainContext = new QObject;
        return mainContext;
    }
    thread_local QPointer<QObject> context;
    if (!context) {
        context = new QObject;
        QObject::connect(thread, &QThread::finished, context.data(), &QObject::deleteLater);
    }
    return context.data();
}

WorkerThread::WorkerThread(const QString &name)
{
    setObjectName(name);
    start();
    ready_.acquire();
}

void WorkerThread::run()
{
    QObject receiver;
    receiver_ = &receiver;
    ready_.release();
    exec();
    receiver_ = nullptr;
}

void WorkerThread::post(std::function<void()> job)
{
    QMetaObject::invokeMethod(receiver_, std::move(job), Qt::QueuedConnection);
}

void WorkerThread::shutdown()
{
    if (!isRunning())
        return;
    if (QCoreApplication::instance())
        post([this] { quit(); });
    else
        quit(); // without an application object posted jobs no longer run
    wait();
}

} // namespace norvind::firebase
