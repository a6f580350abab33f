// The topic requests of a messaging client, one at a time in the order asked.
#include "firebase/topic_request_queue.h"

#include "firebase/logging.h"
#include "firebase/messaging.h"

#include <qcoro/qcorosignal.h>

namespace norvind::firebase {

TopicRequestQueue::TopicRequestQueue(FirebaseMessaging &messaging, QObject *parent)
    : QObject(parent)
    , messaging_(messaging)
{ }

void TopicRequestQueue::enqueue(const QString &topic, bool subscribe)
{
    pending_.append(Request { topic, subscribe });
    if (!running_)
        run();
}

QCoro::Task<> TopicRequestQueue::run()
{
    running_ = true;
    while (!pending_.isEmpty()) {
        const Request request = pending_.takeFirst();
        try {
            QCoro::Task<void> change = request.subscribe ? messaging_.subscribeToTopic(request.topic)
                                                         : messaging_.unsubscribeFromTopic(request.topic);
            co_await change;
        } catch (const std::exception &e) {
            qCWarning(lcFirebase).noquote()
                << "messaging: the topic request for" << request.topic << "failed:" << e.what();
        }
    }
    running_ = false;
    Q_EMIT idle();
}

QCoro::Task<> TopicRequestQueue::whenIdle()
{
    if (running_)
        co_await qCoro(this, &TopicRequestQueue::idle);
}

} // namespace norvind::firebase
