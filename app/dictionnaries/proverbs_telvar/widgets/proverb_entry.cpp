#include "dictionnaries/proverbs_telvar/widgets/proverb_entry.h"

#include "core/config.h"
#include "models/user_favourites.h"
#include "utils/globals.h"
#include "utils/record_favourites.h"

#include <plugins/launcher.h>

namespace norvind::app {

ProverbEntry::ProverbEntry(ProverbPtr proverb, QObject *parent)
    : QObject(parent)
    , proverb_(std::move(proverb))
{
    sub_ = proverb_->addListener([this] { Q_EMIT isSavedChanged(); });
    refreshSaved();
}

QString ProverbEntry::translation() const
{
    return Globals::getLocaleProverbLanguageTranslation(*proverb_).value_or(QString());
}

void ProverbEntry::refreshSaved()
{
    const bool saved = Proverb::isInFavourites(QString::number(proverb_->id));
    if (saved == proverb_->isSaved)
        return;
    // Only this view is told; other views of the proverb recompute when drawn.
    proverb_->isSaved = saved;
    Q_EMIT isSavedChanged();
}

QString ProverbEntry::shareText() const
{
    return proverb_->kic + QStringLiteral("\n\n") + translation() + QStringLiteral("\n\n");
}

bool ProverbEntry::save()
{
    return RecordFavourites::save(proverb_, FavouriteType::proverb, QString::number(proverb_->id));
}

bool ProverbEntry::remove()
{
    return RecordFavourites::remove(proverb_, FavouriteType::proverb, QString::number(proverb_->id));
}

void ProverbEntry::share() const
{
    plugins::ShareSheet::shareText(shareText() + config::productSite());
}

QObject *ProverbListModel::makeEntry(const std::shared_ptr<void> &record)
{
    return new ProverbEntry(std::static_pointer_cast<Proverb>(record));
}

} // namespace norvind::app
