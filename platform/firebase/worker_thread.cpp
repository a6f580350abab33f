// The job thread of the embedded services and the per-thread context used to resume on a thread.
#include "firebase/worker_thread.h"

#include <QCoreApplication>

namespace norvind::firebase {

QObject *threadContext()
{
    thread_local QPointer<QObject> context;
    if (!context) {
        context = new QObject;
        QThread *thread = QThread::currentThread();
        if (QCoreApplication::instance() && thread == QCoreApplication::instance()->thread())
            context->setParent(QCoreApplication::instance());
        else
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
    post([this] { quit(); });
    wait();
}

} // namespace norvind::firebase
