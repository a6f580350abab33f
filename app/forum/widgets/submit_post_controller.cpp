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
    reset_.setSingleShot(true);
    reset_.setInterval(kResetDelayMs);
    connect(&reset_, &QTimer::timeout, this, [this] {
        busy_ = false;
        setLook(SendLook::Idle);
    });
}

void SubmitPostController::setLook(SendLook look)
{
    look_ = look;
    Q_EMIT changed();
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
    setLook(SendLook::Loading);
    const QPointer<SubmitPostController> self(this);
    auto adding = FirestoreRepository::instance().addQuestion(text);
    const bool added = co_await adding;
    if (!self)
        co_return;
    if (added) {
        // Busy stays until the sheet closes: a press meanwhile sends nothing.
        setLook(SendLook::Success);
        close_.start();
    } else {
        setLook(SendLook::Error);
        reset_.start();
    }
}

} // namespace norvind::app
