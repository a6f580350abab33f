// The look of a send button: idle, loading, success or error. A press changes nothing by itself:
// the form's handler moves the look, and success and error return to idle after a delay (2 s).
#pragma once

#include <QObject>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

namespace norvind::app {

class SendButtonController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Look look READ look NOTIFY lookChanged)
public:
    enum class Look { Idle, Loading, Success, Error };
    Q_ENUM(Look)

    explicit SendButtonController(QObject *parent = nullptr);

    Look look() const { return look_; }
    int resetDelay() const { return resetTimer_.interval(); }
    void setResetDelay(int ms);

    Q_INVOKABLE void start() { setLook(Look::Loading); }
    // Success or error, then idle after the reset delay (returnedToIdle tells when).
    Q_INVOKABLE void success() { finish(Look::Success); }
    Q_INVOKABLE void error() { finish(Look::Error); }
    Q_INVOKABLE void reset() { setLook(Look::Idle); }

Q_SIGNALS:
    void lookChanged();
    void resetDelayChanged();
    // Back to idle after a success or an error.
    void returnedToIdle();

private:
    void finish(Look look);
    void setLook(Look look);

    Look look_ = Look::Idle;
    QTimer resetTimer_;
};

} // namespace norvind::app
