/*
 * Drives the forum notification bell. subscribed_ starts from the stored "forumSubscribed"
 * preference, and press() flips it at once. It then asks for notification permission if needed
 * and, when allowed, stores the choice and subscribes or unsubscribes the messaging topic.
 * updating_ blocks a second press until that finishes, and a change that is not applied puts the
 * bell back to the stored choice.
 */
#include "forum/widgets/subscribe_controller.h"

#include "core/locator.h"
#include "forum/forum_logging.h"
#include "repositories/notifications_repository.h"
#include "utils/utils.h"

#include <plugins/preferences.h>
#include <toolkit/localization.h>

#include <QPointer>

namespace norvind::app {

namespace {

const QString kPreference = QStringLiteral("forumSubscribed");

plugins::PreferenceStore *preferences()
{
    return locator.isRegistered<plugins::PreferenceStore>() ? locator.get<plugins::PreferenceStore>()
                                                            : nullptr;
}

// Outside the coroutine: a logging statement's local would become a field of its frame.
void logChange(bool subscribed)
{
    qCDebug(lcForum) << (subscribed ? "Subscribed to firebase messaging"
                                    : "Unsubscribed from firebase messaging");
}

void logFailure(const char *what)
{
    qCWarning(lcForum) << "The forum subscription was not changed:" << what;
}

// Stores the choice, then moves the topic through the application's one queue of topic requests.
bool updateNotificationsSubscription(bool value)
{
    auto *prefs = preferences();
    // A missing store or a failed write returns false before the topic moves, so the topic changes
    // only after the choice is stored.
    if (!prefs || !prefs->setBool(kPreference, value))
        return false;
    const QString topic = QString::fromLatin1(SubscribeController::kTopic);
    if (value)
        NotificationApi::topics().subscribe(topic);
    else
        NotificationApi::topics().unsubscribe(topic);
    logChange(value);
    return true;
}

} // namespace

SubscribeController::SubscribeController(QObject *parent)
    : QObject(parent)
    , subscribed_(storedChoice())
{ }

bool SubscribeController::storedChoice()
{
    const auto *prefs = preferences();
    return prefs && prefs->getBool(kPreference).value_or(false);
}

void SubscribeController::setSubscribed(bool value)
{
    // Emits only on a real change, so restoring an unchanged choice stays silent.
    if (value == subscribed_)
        return;
    subscribed_ = value;
    Q_EMIT subscribedChanged();
}

void SubscribeController::press()
{
    pressTask();
}

QCoro::Task<> SubscribeController::pressTask()
{
    if (updating_)
        co_return;
    updating_ = true;
    Q_EMIT updatingChanged();
    // The bell flips before any await, so it shows the new choice while permission is checked.
    setSubscribed(!subscribed_);
    const QPointer<SubscribeController> self(this);
    auto updating = updateSubscription(subscribed_);
    co_await updating;
    // A controller destroyed during the await is left alone; otherwise updating_ is cleared and
    // the next press is accepted.
    if (!self)
        co_return;
    updating_ = false;
    Q_EMIT updatingChanged();
}

QCoro::Task<> SubscribeController::updateSubscription(bool value)
{
    const QPointer<SubscribeController> self(this);
    bool applied = false;
    try {
        auto checking = NotificationApi::areNotificationsEnabled();
        // Permission is requested only when notifications are not already enabled, and the
        // request's answer replaces allowed.
        bool allowed = co_await checking;
        if (!allowed) {
            auto asking = NotificationApi::requestNotificationsPermission();
            allowed = co_await asking;
        }
        if (allowed)
            applied = updateNotificationsSubscription(value);
        else
            Utils::showError(toolkit::tr(QStringLiteral("notificationsAccesDeniedGoToSettingAndChange")));
    } catch (const std::exception &e) {
        logFailure(e.what());
    }
    // A refused or failed change leaves the stored choice, and the bell shows it.
    if (self && !applied)
        setSubscribed(storedChoice());
}

} // namespace norvind::app
