// The new-post form's sending: one question at a time, the send control's look, and the moments
// the sheet closes (1 s after a success) or the control returns to idle (2 s after a failure).
#pragma once

#include "ui/send_button_controller.h"

#include <QObject>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

namespace norvind::app {

class SubmitPostController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(norvind::app::SendButtonController *sendButton READ sendButton CONSTANT)
public:
    using SendLook = SendButtonController::Look;
    static constexpr int kCloseDelayMs = 1000;
    static constexpr int kResetDelayMs = 2000;

    explicit SubmitPostController(QObject *parent = nullptr);

    bool busy() const { return busy_; }
    SendLook sendLook() const { return sendButton_.look(); }
    SendButtonController *sendButton() { return &sendButton_; }

    // Sends the text as it stands (not trimmed); nothing for an empty text or while busy. A
    // failure keeps the text in the field: only the look changes.
    Q_INVOKABLE void send(const QString &text);
    QCoro::Task<> sendText(QString text);

Q_SIGNALS:
    void changed();
    // 1 s after a success: the sheet closes if it is still open.
    void closeRequested();

private:
    bool busy_ = false;
    bool closing_ = false;
    SendButtonController sendButton_;
    QTimer close_;
};

} // namespace norvind::app
