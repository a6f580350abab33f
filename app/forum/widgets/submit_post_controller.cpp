#include "forum/widgets/submit_post_controller.h"

#include "repositories/firestore_repository.h"

#include <QPointer>

namespace norvind::app {

SubmitPostController::SubmitPostController(QObject *parent)
    : QObject(parent)
{
    close_.setSingleShot(true);
    close_.setInterval(kCloseDelayMs);
    connect(&close_, &QTimer::timeout, this, &SubmitPostController::closeRequested);
    sendButton_.setResetDelay(kResetDelayMs);
    // After a failure the form is free again once the control is idle; after a success it stays
    // busy until the sheet is gone.
    connect(&sendButton_, &SendButtonController::returnedToIdle, this, [this] {
        if (closing_)
            return;
        busy_ = false;
        Q_EMIT changed();
    });
}

void SubmitPostController::send(const QString &text)
{
    sendText(text);
}

QCoro::Task<> SubmitPostController::sendText(QString text)
{
    if (text.isEmpty() || busy_)
        co_return;
    busy_ = true;
    sendButton_.start();
    Q_EMIT changed();
    const QPointer<SubmitPostController> self(this);
    auto adding = FirestoreRepository::instance().addQuestion(text);
    const bool added = co_await adding;
    if (!self)
        co_return;
    if (added) {
        // Busy stays until the sheet closes: a press meanwhile sends nothing.
        closing_ = true;
        sendButton_.success();
        close_.start();
    } else {
        sendButton_.error();
    }
    Q_EMIT changed();
}

} // namespace norvind::app
