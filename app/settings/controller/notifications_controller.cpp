/*
 * Keeps the notification preferences in the preference store and the messaging topic subscriptions
 * in step with each other. Each setter writes its bool preference first, then queues the topic
 * requests. The two daily families keep at most one of their three topics subscribed, picked by
 * language. A permission step runs before a switch's change is applied, and before the first-start
 * defaults are written: it checks the permission, then asks for it.
 */
#include "settings/controller/notifications_controller.h"

#include "core/locator.h"
#include "repositories/notifications_repository.h"
#include "settings/settings_logging.h"
#include "utils/globals.h"
#include "utils/utils.h"

#include <plugins/preferences.h>
#include <toolkit/localization.h>

namespace norvind::app {

namespace {

// One daily family: the default topic (Chechen, Russian and any other language) and its English
// and French variants. Only the wanted one for the language stays subscribed.
void switchDailyTopics(const QString &topic, bool value, const QString &language)
{
    // With topic "dailyKic" the variants are "dailyKicEn" and "dailyKicFr".
    const QString en = topic + QStringLiteral("En");
    const QString fr = topic + QStringLiteral("Fr");
    firebase::TopicRequestQueue &topics = NotificationApi::topics();
    // For example, value true with "fr" drops "dailyAlar" and "dailyAlarEn" and subscribes
    // "dailyAlarFr". Codes such as "ru" or "no" fall to the last branch, which keeps only the base
    // topic.
    if (!value) {
        topics.unsubscribe(topic);
        topics.unsubscribe(en);
        topics.unsubscribe(fr);
    } else if (language == QLatin1String("fr")) {
        topics.unsubscribe(topic);
        topics.unsubscribe(en);
        topics.subscribe(fr);
    } else if (language == QLatin1String("en")) {
        topics.unsubscribe(topic);
        topics.unsubscribe(fr);
        topics.subscribe(en);
    } else {
        topics.unsubscribe(en);
        topics.unsubscribe(fr);
        topics.subscribe(topic);
    }
}

// Writes through the PreferenceStore registered in the locator.
void store(const QString &key, bool value)
{
    locator.get<plugins::PreferenceStore>()->setBool(key, value);
}

// The preference behind each switch of the preferences card and its setter.
struct SwitchPreference {
    // The stored preference key, which also names the daily topic family.
    const char *key;
    // One of the public setters, so that setting a switch both stores it and moves its topics.
    void (*set)(bool);
};

} // namespace

void setDailyExpression(bool value)
{
    // The preference is written before the topics move.
    store(QStringLiteral("dailyAlar"), value);
    switchDailyTopics(QStringLiteral("dailyAlar"), value, Globals::getLocale());
}

void setDailyKic(bool value)
{
    store(QStringLiteral("dailyKic"), value);
    switchDailyTopics(QStringLiteral("dailyKic"), value, Globals::getLocale());
}

void setNewPoemSubscription(bool value)
{
    store(QStringLiteral("newPoemSub"), value);
    const QString topic = QStringLiteral("newPoemAddedNotification");
    if (value)
        NotificationApi::topics().subscribe(topic);
    else
        NotificationApi::topics().unsubscribe(topic);
}

// Uses the given code, not the stored locale, because the caller may not have stored it yet.
void refreshDailyExpression(bool value, const QString &languageCode)
{
    switchDailyTopics(QStringLiteral("dailyAlar"), value, languageCode);
}

void refreshDailyKic(bool value, const QString &languageCode)
{
    switchDailyTopics(QStringLiteral("dailyKic"), value, languageCode);
}

QCoro::Task<bool> subscribeSwitchesShownOn()
{
    static constexpr SwitchPreference kSwitches[] = {
        { "dailyAlar", setDailyExpression },
        { "dailyKic", setDailyKic },
        { "newPoemSub", setNewPoemSubscription },
    };
    // Reads the store afresh on each call. It runs once to skip all work when every key exists,
    // and once more after the awaits.
    const auto absent = [] {
        QList<SwitchPreference> out;
        auto *prefs = locator.get<plugins::PreferenceStore>();
        for (const SwitchPreference &s : kSwitches)
            if (!prefs->containsKey(QLatin1String(s.key)))
                out << s;
        return out;
    };
    // For example, with all three keys stored the result is false, and the permission is neither
    // checked nor asked for.
    if (absent().isEmpty())
        co_return false;
    bool allowed = false;
    try {
        QCoro::Task<bool> checking = NotificationApi::areNotificationsEnabled();
        allowed = co_await checking;
        if (!allowed) {
            QCoro::Task<bool> asking = NotificationApi::requestNotificationsPermission();
            allowed = co_await asking;
        }
    } catch (const std::exception &e) {
        qCWarning(lcSettings).noquote() << "The notification settings could not be read:" << e.what();
        co_return false;
    }
    // A switch moved meanwhile has stored its own choice.
    const QList<SwitchPreference> unset = absent();
    // When notifications are allowed, set(true) stores true and subscribes. When refused, only
    // false is stored and no topic request is made.
    for (const SwitchPreference &s : unset) {
        if (allowed)
            s.set(true);
        else
            store(QLatin1String(s.key), false);
    }
    co_return !unset.isEmpty();
}

// code must be one of NotificationType's values.
QCoro::Task<bool> requestPermission(bool value, int code)
{
    try {
        QCoro::Task<bool> checking = NotificationApi::areNotificationsEnabled();
        if (!co_await checking) {
            QCoro::Task<bool> asking = NotificationApi::requestNotificationsPermission();
            if (!co_await asking) {
                Utils::showError(toolkit::tr(QStringLiteral("notificationsAccesDeniedGoToSettingAndChange")));
                co_return false;
            }
        }
    } catch (const std::exception &e) {
        qCWarning(lcSettings).noquote() << "The notification settings could not be read:" << e.what();
        Utils::showError(toolkit::tr(QStringLiteral("notificationsUnavailable")));
        co_return false;
    }
    // The permission step has already run at this point. A code outside the three, such as 3,
    // returns false and stores nothing.
    switch (code) {
    case proverbOfDay:
        setDailyKic(value);
        co_return true;
    case expressionOfDay:
        setDailyExpression(value);
        co_return true;
    case newPoem:
        setNewPoemSubscription(value);
        co_return true;
    default:
        co_return false;
    }
}

} // namespace norvind::app
