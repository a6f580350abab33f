/*
 * Builds the proverb cards and the list model that wraps each proverb record in one card. Each
 * card reads its saved flag when made.
 */
#include "dictionnaries/proverbs_telvar/widgets/proverb_entry.h"

#include "models/user_favourites.h"
#include "utils/globals.h"

namespace norvind::app {

ProverbEntry::ProverbEntry(ProverbPtr proverb, QObject *parent)
    : SavableEntry(proverb, FavouriteType::proverb, parent)
    , proverb_(std::move(proverb))
{
    // The flag is read here, since favouriteId is virtual and the base constructor cannot use it.
    refreshSaved();
}

QString ProverbEntry::translation() const
{
    return Globals::getLocaleProverbLanguageTranslation(*proverb_).value_or(QString());
}

QString ProverbEntry::shareText() const
{
    return proverb_->kic + QStringLiteral("\n\n") + translation() + QStringLiteral("\n\n");
}

QObject *ProverbListModel::makeEntry(const std::shared_ptr<void> &record)
{
    return new ProverbEntry(std::static_pointer_cast<Proverb>(record));
}

} // namespace norvind::app
