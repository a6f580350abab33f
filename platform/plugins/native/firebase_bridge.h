// What the Firebase bridges share: answering a request from a task over the embedded services, with
// the services' error codes passed on.
#pragma once

#include "plugins/native/method_channel.h"

#include <firebase/auth.h>
#include <firebase/firebase_exception.h>

#include <QVariant>
#include <qcoro/qcorotask.h>

namespace norvind::plugins::native {

// Starts the task and replies with its value, or with the error it ended in.
template <typename Work> void replyWhenDone(const engine::Reply &reply, Work work)
{
    [](engine::Reply reply, Work work) -> QCoro::Task<> {
        try {
            const QVariant result = co_await work();
            reply.send(successReply(result));
        } catch (const firebase::FirebaseException &e) {
            reply.send(errorReply(e.code(), e.message()));
        } catch (const firebase::FirebaseAuthException &e) {
            reply.send(errorReply(e.code(), e.message()));
        } catch (const std::exception &e) {
            reply.send(errorReply(QStringLiteral("unknown"), QString::fromUtf8(e.what())));
        }
    }(reply, std::move(work));
}

} // namespace norvind::plugins::native
