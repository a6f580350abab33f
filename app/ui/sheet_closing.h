// Awaiting the close of a sheet or dialog made in QML: the task ends with the answer its
// finished(var) signal carries.
#pragma once

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <qcoro/qcorotask.h>

namespace norvind::app {

// Relays a QML pop-up's finished(var) as a typed signal QCoro can await.
class ClosingRelay : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
Q_SIGNALS:
    void done(QVariant answer);
public Q_SLOTS:
    void relay(const QVariant &answer) { Q_EMIT done(answer); }
};

// Resumes when the pop-up emits finished(var), with that answer; with an invalid QVariant when the
// pop-up has no such signal or goes away first.
QCoro::Task<QVariant> closingOf(QObject *popup);

} // namespace norvind::app
