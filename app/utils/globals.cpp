#include "utils/globals.h"

#include <plugins/preferences.h>
#include <toolkit/locator.h>
#include <toolkit/localization.h>

#include "base/locator.h"

namespace norvind::app {

Globals &Globals::instance()
{
    static Globals *g = new Globals;  // lives until exit, as QML holds it
    return *g;
}

QString Globals::getLocale()
{
    QString saved;
    if (locator.isRegistered<plugins::PreferenceStore>())
        saved = locator.get<plugins::PreferenceStore>()->getString(QStringLiteral("locale")).value_or(QString());
    if (!saved.isEmpty())
        return saved;
    if (!instance().scaffoldMessengerKey()->mounted())
        return QStringLiteral("en");
    auto *loc = toolkit::Localization::instance();
    return loc ? toolkit::normaliseLanguageCode(toolkit::languageCodeOf(loc->locale())) : QStringLiteral("en");
}

UserFavourites &Globals::userFavourites()
{
    static UserFavourites favourites;
    return favourites;
}

void Globals::setUserFavourites(UserFavourites favourites) { userFavourites() = std::move(favourites); }

Session &session()
{
    static Session s;
    return s;
}

}  // namespace norvind::app
