// Saving and removing a favourite of any savable record (a word, an expression, a proverb): the
// local copy and the record's saved flag change at once and the favourite callable runs; when the
// call fails (the repository has shown its error snack bar) the change is taken back, so the
// bookmark and the favourites match the server again. Nothing happens without a signed-in user
// with an e-mail address.
#pragma once

#include "models/change_notifier.h"

#include <QString>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

namespace norvind::app {

class RecordFavourites {
public:
    // A favourite callable; answers whether the call succeeded.
    using Callable = std::function<QCoro::Task<bool>(QString email, int type, QString id)>;

    // False, and no change, without a signed-in user with an e-mail address.
    static bool save(const std::shared_ptr<SavableRecord> &record, int type, const QString &id);
    static bool remove(const std::shared_ptr<SavableRecord> &record, int type, const QString &id);
    static bool canChange();

    // The save and unsave callables; the repository's by default. Replaceable for tests.
    static void setCallables(Callable save, Callable unsave);

private:
    static bool change(const std::shared_ptr<SavableRecord> &record, int type, const QString &id, bool saved);
    static QCoro::Task<> callAndUndoOnFailure(
        Callable call, QString email, int type, QString id, bool saved, std::weak_ptr<SavableRecord> record);
};

} // namespace norvind::app
