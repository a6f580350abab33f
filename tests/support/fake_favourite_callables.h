// Favourite callables for the save button tests: each call is logged as "save|unsave email type id"
// and its answer is held until the test opens the gate with a result (or given at once).
#pragma once

#include "repositories/record_favourites.h"

#include <QCoreApplication>
#include <QObject>
#include <QStringList>
#include <qcoro/qcorosignal.h>

namespace norvind::testing {

class FakeFavouriteCallables : public QObject {
    Q_OBJECT
public:
    QStringList calls;
    // Answered without waiting for the gate.
    std::optional<bool> answerAtOnce;

    // Installs the callables with a closed gate and an empty log.
    void install()
    {
        isOpen_ = false;
        answerAtOnce.reset();
        calls.clear();
        auto callable = [this](const char *name) {
            return [this, name](QString email, int type, QString id) -> QCoro::Task<bool> {
                calls << QStringLiteral("%1 %2 %3 %4").arg(QLatin1String(name), email).arg(type).arg(id);
                if (answerAtOnce)
                    co_return *answerAtOnce;
                if (!isOpen_)
                    co_await qCoro(this, &FakeFavouriteCallables::opened);
                co_return result_;
            };
        };
        app::RecordFavourites::setCallables(callable("save"), callable("unsave"));
    }
    void open(bool ok)
    {
        result_ = ok;
        isOpen_ = true;
        Q_EMIT opened();
        // The awaiting coroutines resume through queued calls.
        QCoreApplication::processEvents();
    }

Q_SIGNALS:
    void opened();

private:
    bool isOpen_ = false;
    bool result_ = true;
};

} // namespace norvind::testing
