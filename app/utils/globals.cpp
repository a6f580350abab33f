#include "utils/globals.h"

#include <plugins/preferences.h>
#include <toolkit/localization.h>
#include <toolkit/locator.h>

#include "base/locator.h"
#include "dictionnaries/ferhold_telvar/model/expression.h"
#include "dictionnaries/proverbs_telvar/model/proverb.h"

namespace norvind::app {

Globals &Globals::instance()
{
    static Globals *g = new Globals; // lives until exit, as QML holds it
    return *g;
}

QString Globals::getLocale()
{
    QString saved;
    if (locator.isRegistered<plugins::PreferenceStore>())
        saved = locator.get<plugins::PreferenceStore>()
                    ->getString(QStringLiteral("locale"))
                    .value_or(QString());
    if (!saved.isEmpty())
        return saved;
    if (!instance().scaffoldMessengerKey()->mounted())
        return QStringLiteral("en");
    auto *loc = toolkit::Localization::instance();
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

namespace {

// The translation of one rank in the interface language; Russian is the stored "translation".
QString pickTranslation(
    const std::optional<QString> &ru, const std::optional<QString> &en, const std::optional<QString> &fr)
{
    const QString code = Globals::getLocale();
    if (code == QLatin1String("en"))
        return en.value_or(ru.value_or(QString()));
    if (code == QLatin1String("fr"))
        return fr.value_or(ru.value_or(QString()));
    return ru.value_or(en.value_or(QString()));
}

} // namespace

QString Globals::getLocaleLanguageTranslation(const Expression &e)
{
    return pickTranslation(e.translation, e.translationEn, e.translationFr);
}

QString Globals::getLocaleLanguageTranslation2(const Expression &e)
{
    return pickTranslation(e.translation2, e.translationEn2, e.translationFr2);
}

QString Globals::getLocaleLanguageTranslation3(const Expression &e)
{
    return pickTranslation(e.translation3, e.translationEn3, e.translationFr3);
}

std::optional<QString> Globals::getLocaleProverbLanguageTranslation(const Proverb &p)
{
    const QString code = getLocale();
    if (code == QLatin1String("en"))
        return p.translationEn;
    if (code == QLatin1String("fr"))
        return p.translationFr;
    return p.translationRu;
}

Session &session()
{
    static Session s;
    return s;
}

} // namespace norvind::app
