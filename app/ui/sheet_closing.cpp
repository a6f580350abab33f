/*
 * Turns a QML pop-up's finished(QVariant) into something a coroutine can await. A local
 * ClosingRelay in the coroutine frame re-emits the signal as done. Destroying the pop-up emits
 * done with an invalid QVariant.
 */
#include "ui/sheet_closing.h"

#include <QMetaMethod>
#include <qcoro/qcorosignal.h>

namespace norvind::app {

QCoro::Task<QVariant> closingOf(QObject *popup)
{
    if (!popup)
        co_return QVariant();
    const QMetaObject *meta = popup->metaObject();
    const int finished = meta->indexOfSignal("finished(QVariant)");
    if (finished < 0)
        co_return QVariant();
    ClosingRelay relay;
    const QMetaObject *own = relay.metaObject();
    // The connection is made by signature because the signal is declared in QML.
    QObject::connect(popup, meta->method(finished), &relay, own->method(own->indexOfSlot("relay(QVariant)")));
    QObject::connect(popup, &QObject::destroyed, &relay, [&relay] { Q_EMIT relay.done(QVariant()); });
    // The relay is destroyed with the coroutine frame, and that disconnects both connections.
    auto waiting = qCoro(&relay, &ClosingRelay::done);
    const QVariant answer = co_await waiting;
    co_return answer;
}

} // namespace norvind::app
