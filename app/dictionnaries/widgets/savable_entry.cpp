/*
 * One record is shared by its entries. Its listener re-emits isSavedChanged in every entry, while
 * refreshSaved recomputes the flag from the user's favourites. Saving and removing go through
 * RecordFavourites with the subclass's id and favourite type.
 */
#include "dictionnaries/widgets/savable_entry.h"

#include "core/config.h"
#include "repositories/record_favourites.h"
#include "utils/globals.h"

#include <plugins/launcher.h>

namespace norvind::app {

SavableEntry::SavableEntry(std::shared_ptr<SavableRecord> record, int favouriteType, QObject *parent)
    : QObject(parent)
    , record_(std::move(record))
    , favouriteType_(favouriteType)
{
    sub_ = record_->addListener([this] { Q_EMIT isSavedChanged(); });
}

void SavableEntry::refreshSaved()
{
    const auto id = favouriteId();
    const bool saved = id && Globals::userFavourites().isInFavourites(favouriteType_, *id);
    if (saved == record_->isSaved)
        return;
    // Only this view is told; other views of the record recompute when drawn.
    record_->isSaved = saved;
    Q_EMIT isSavedChanged();
}

bool SavableEntry::save()
{
    const auto id = favouriteId();
    // Without an id, nothing is attempted.
    return id && RecordFavourites::save(record_, favouriteType_, *id);
}

bool SavableEntry::remove()
{
    const auto id = favouriteId();
    return id && RecordFavourites::remove(record_, favouriteType_, *id);
}

void SavableEntry::share() const
{
    // The site address is appended directly after the share text.
    plugins::ShareSheet::shareText(shareText() + config::productSite());
}

} // namespace norvind::app
