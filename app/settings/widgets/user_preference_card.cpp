/*
 * Holds the preferences card's state for the views. It keeps the language list and the current
 * language, read from the stored "locale", and three switch flags read from stored bools when the
 * object is built. chooseLanguage stores the locale, switches the localization, tells the backend
 * and moves the daily topics. setNotification shows the new value at once, runs the
 * permission-and-store flow, and puts back the stored value when that fails. Without a registered
 * store, reads fall back to their defaults and writes are skipped.
 */
#include "settings/widgets/user_preference_card.h"

#include "core/locator.h"
#include "repositories/cloud_functions_repository.h"
#include "settings/controller/notifications_controller.h"
#include "utils/globals.h"

#include <plugins/preferences.h>
#include <toolkit/localization.h>

#include <QPointer>

namespace norvind::app {

namespace {

// The preference store; none before the start-up registered it (views made on their own).
plugins::PreferenceStore *prefs()
{
    return locator.isRegistered<plugins::PreferenceStore>() ? locator.get<plugins::PreferenceStore>()
                                                            : nullptr;
}

// Absent key or no store both give true, the same "shown on" default that subscribeSwitchesShownOn
// assumes.
bool storedSwitch(const QString &key)
{
    return prefs() ? prefs()->getBool(key).value_or(true) : true;
}

QString storedLocale()
{
    // "no" is the fallback code, which getCurrentLanguage shows as "Нохчийн".
    return prefs() ? prefs()->getString(QStringLiteral("locale")).value_or(QStringLiteral("no"))
                   : QStringLiteral("no");
}

// The reverse of NotificationType for the three keys. Any other code gives an empty string, which
// setNotificationAsync uses to skip the revert.
QString keyOf(int code)
{
    switch (code) {
    case NotificationType::expressionOfDay:
        return QStringLiteral("dailyAlar");
    case NotificationType::proverbOfDay:
        return QStringLiteral("dailyKic");
    case NotificationType::newPoem:
        return QStringLiteral("newPoemSub");
    default:
        return {};
    }
}

} // namespace

UserPreferenceCardState::UserPreferenceCardState(QObject *parent)
    : QObject(parent)
    , dailyExpression_(storedSwitch(QStringLiteral("dailyAlar")))
    , dailyKic_(storedSwitch(QStringLiteral("dailyKic")))
    , newPoem_(storedSwitch(QStringLiteral("newPoemSub")))
{
    // Lets currentLanguageIndex be read again whenever the localization's locale changes.
    if (auto *loc = toolkit::Localization::instance())
        connect(loc, &toolkit::Localization::localeChanged, this, &UserPreferenceCardState::languageChanged);
}

// Must stay index-aligned with locales(). For example, "Français" at index 2 maps to "fr".
QStringList UserPreferenceCardState::langs()
{
    return { QStringLiteral("English"), QStringLiteral("Нохчийн"), QStringLiteral("Français"),
        QStringLiteral("Русский") };
}

QStringList UserPreferenceCardState::locales()
{
    return { QStringLiteral("en"), QStringLiteral("no"), QStringLiteral("fr"), QStringLiteral("ru") };
}

QString UserPreferenceCardState::getCurrentLanguage()
{
    const QString locale = storedLocale();
    if (locale == QLatin1String("en"))
        return QStringLiteral("English");
    if (locale == QLatin1String("fr"))
        return QStringLiteral("Français");
    if (locale == QLatin1String("ru"))
        return QStringLiteral("Русский");
    return QStringLiteral("Нохчийн");
}

QString UserPreferenceCardState::_getLocaleFromLanguage(const QString &name)
{
    const qsizetype at = langs().indexOf(name);
    if (at >= 0)
        return locales().at(at);
    // A name not in the list leaves the stored language in effect.
    return toolkit::languageCodeOf(storedLocale());
}

QString UserPreferenceCardState::changeLocale(const QString &name)
{
    QString locale = _getLocaleFromLanguage(name);
    // Without a store the choice is not persisted, but the interface still switches.
    if (prefs())
        prefs()->setString(QStringLiteral("locale"), locale);
    if (auto *loc = toolkit::Localization::instance())
        loc->setLocale(toolkit::normaliseLanguageCode(locale));
    return locale;
}

void UserPreferenceCardState::chooseLanguage(const QString &name)
{
    // An empty name still emits once, so the view reads currentLanguageIndex again and shows the
    // stored language.
    Q_EMIT languageChanged();
    if (name.isEmpty())
        return;
    const QString locale = changeLocale(name);
    Q_EMIT languageChanged();
    // Without a user only the user's settings are skipped; the topics still follow the language.
    if (const auto &user = session().signedInUser)
        CloudFunctionsRepository::instance().updateUserLocale(user->email, locale);
    // From the stored choices, never from a switch that shows a refused one.
    refreshDailyExpression(storedSwitch(QStringLiteral("dailyAlar")), locale);
    refreshDailyKic(storedSwitch(QStringLiteral("dailyKic")), locale);
}

void UserPreferenceCardState::setFlag(int code, bool value)
{
    switch (code) {
    case NotificationType::expressionOfDay:
        dailyExpression_ = value;
        break;
    case NotificationType::proverbOfDay:
        dailyKic_ = value;
        break;
    case NotificationType::newPoem:
        newPoem_ = value;
        break;
    default:
        return;
    }
    // Only the three known codes emit. Any other code changes nothing and stays silent.
    Q_EMIT switchesChanged();
}

void UserPreferenceCardState::setNotification(int code, bool value)
{
    setNotificationAsync(code, value);
}

QCoro::Task<bool> UserPreferenceCardState::setNotificationAsync(int code, bool value)
{
    // The card may be destroyed while the permission is pending, so the pointer is checked after
    // the await.
    QPointer<UserPreferenceCardState> self(this);
    setFlag(code, value);
    QCoro::Task<bool> asking = requestPermission(value, code);
    const bool applied = co_await asking;
    // For example, turning dailyKic on (code 1) with permission refused: requestPermission returns
    // false, nothing was stored, so the flag goes back to storedSwitch("dailyKic").
    if (!applied && self && !keyOf(code).isEmpty())
        self->setFlag(code, storedSwitch(keyOf(code)));
    co_return applied;
}

} // namespace norvind::app
