/*
 * Holds the app-wide singletons and picks translations by locale. Globals lives on the heap for
 * the whole run and is handed to QML as a C++-owned singleton. The favourites and the session are
 * function-local statics. getLocale is called on every pick, so a change of the preference or of
 * the interface language shows on the next call.
 */
#include "utils/globals.h"

#include <plugins/preferences.h>
#include <toolkit/localization.h>
#include <toolkit/locator.h>

#include "core/locator.h"

namespace norvind::app {

Globals &Globals::instance()
{
    static Globals *g = new Globals; // lives until exit, as QML holds it
    return *g;
}

QString Globals::getLocale()
{
    QString saved;
    // The preference store is read only once it is registered; calls made before that fall through
    // to the other sources.
    if (locator.isRegistered<plugins::PreferenceStore>())
        saved = locator.get<plugins::PreferenceStore>()
                    ->getString(QStringLiteral("locale"))
                    .value_or(QString());
    if (!saved.isEmpty())
        return saved;
    // Until the snack-bar host is mounted the answer is "en", whatever the interface locale.
    if (!instance().scaffoldMessengerKey()->mounted())
        return QStringLiteral("en");
    auto *loc = toolkit::Localization::instance();
    // With no Localization instance the answer is "en" as well.
    return loc ? toolkit::normaliseLanguageCode(toolkit::languageCodeOf(loc->locale()))
               : QStringLiteral("en");
}

UserFavourites &Globals::userFavourites()
{
    static UserFavourites favourites;
    return favourites;
}

void Globals::setUserFavourites(UserFavourites favourites)
{
    userFavourites() = std::move(favourites);
}

QString Globals::pickTranslation(
    const std::optional<QString> &ru, const std::optional<QString> &en, const std::optional<QString> &fr)
{
    const QString code = getLocale();
    // With locale "en" and only Russian stored, the Russian is returned. With locale "de" and
    // neither Russian nor English stored, "" is returned.
    if (code == QLatin1String("en"))
        return en.value_or(ru.value_or(QString()));
    if (code == QLatin1String("fr"))
        return fr.value_or(ru.value_or(QString()));
    return ru.value_or(en.value_or(QString()));
}

std::optional<QString> Globals::pickProverbTranslation(
    const std::optional<QString> &ru, const std::optional<QString> &en, const std::optional<QString> &fr)
{
    const QString code = getLocale();
    // There is no fallback here, unlike pickTranslation: a translation missing in the chosen
    // language stays empty.
    if (code == QLatin1String("en"))
        return en;
    if (code == QLatin1String("fr"))
        return fr;
    return ru;
}

Session &session()
{
    static Session s;
    return s;
}

} // namespace norvind::app
