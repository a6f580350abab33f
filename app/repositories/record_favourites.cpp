/*
 * Applies a favourite change before the server confirms it: the global favourites list and the
 * record's saved flag change first, then the matching callable runs in a coroutine whose task
 * change() does not await. If that call answers false, both local steps are reversed. The
 * callables live in function-local statics, so setCallables replaces them for every later change.
 */
#include "repositories/record_favourites.h"

#include "repositories/cloud_functions_repository.h"
#include "utils/globals.h"

#include <optional>

namespace norvind::app {

namespace {

RecordFavourites::Callable &saveCallable()
{
    // Forwards to the repository singleton; assigning through the returned reference replaces it.
    static RecordFavourites::Callable c = [](QString email, int type, QString id) {
        return CloudFunctionsRepository::instance().saveUserFavouriteData(email, type, id);
    };
    return c;
}

RecordFavourites::Callable &unsaveCallable()
{
    static RecordFavourites::Callable c = [](QString email, int type, QString id) {
        return CloudFunctionsRepository::instance().unSaveUserFavouriteData(email, type, id);
    };
    return c;
}

std::optional<QString> signedInEmail()
{
    // A user without an e-mail address counts as signed out here, because every callable needs the
    // address.
    const auto &user = session().signedInUser;
    if (!user || user->email.isEmpty())
        return std::nullopt;
    return user->email;
}

} // namespace

bool RecordFavourites::canChange()
{
    return signedInEmail().has_value();
}

bool RecordFavourites::save(const std::shared_ptr<SavableRecord> &record, int type, const QString &id)
{
    return change(record, type, id, true);
}

bool RecordFavourites::remove(const std::shared_ptr<SavableRecord> &record, int type, const QString &id)
{
    return change(record, type, id, false);
}

bool RecordFavourites::change(
    const std::shared_ptr<SavableRecord> &record, int type, const QString &id, bool saved)
{
    const auto email = signedInEmail();
    if (!email || !record)
        return false;
    if (saved)
        Globals::userFavourites().addFavourite(type, id);
    else
        Globals::userFavourites().removeFavourite(type, id);
    record->changeIsSaved(saved);
    // Started after the local change, so that a call failing at once is undone too.
    callAndUndoOnFailure(saved ? saveCallable() : unsaveCallable(), *email, type, id, saved, record);
    return true;
}

// Parameters are taken by value because the coroutine can outlive change()'s references. The
// record is held weakly, so a record destroyed before the answer is not kept alive: the list is
// still undone, but the flag is skipped.
QCoro::Task<> RecordFavourites::callAndUndoOnFailure(
    Callable call, QString email, int type, QString id, bool saved, std::weak_ptr<SavableRecord> record)
{
    const bool ok = co_await call(email, type, id);
    if (ok)
        co_return;
    // Each undo is the inverse of the local step: a failed save removes the favourite again, and a
    // failed unsave adds it back.
    if (saved)
        Globals::userFavourites().removeFavourite(type, id);
    else
        Globals::userFavourites().addFavourite(type, id);
    if (auto r = record.lock())
        r->changeIsSaved(!saved);
}

void RecordFavourites::setCallables(Callable save, Callable unsave)
{
    // A call already running keeps its own copy of the old callable; only later changes use the
    // new ones.
    saveCallable() = std::move(save);
    unsaveCallable() = std::move(unsave);
}

} // namespace norvind::app
