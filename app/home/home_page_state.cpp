#include "home/home_page_state.h"

#include "core/locator.h"
#include "routes/app_router.h"

#include <firebase/messaging.h>
#include <plugins/preferences.h>
#include <toolkit/router.h>

#include <QLoggingCategory>
#include <QUrl>

namespace norvind::app {

namespace {

Q_LOGGING_CATEGORY(lcHome, "norvind.app.home")

const QString kShowBanner = QStringLiteral("showBanner");

firebase::FirebaseMessaging *&messagingOverride()
{
    static firebase::FirebaseMessaging *messaging = nullptr;
    return messaging;
}

plugins::PreferenceStore *preferences()
{
    return locator.isRegistered<plugins::PreferenceStore>() ? locator.get<plugins::PreferenceStore>()
                                                            : nullptr;
}

} // namespace

HomePageState::HomePageState(QObject *parent)
    : QObject(parent)
{
    // Absent until the user removes the promotional banner.
    auto *prefs = preferences();
    showBanner_ = prefs ? prefs->getBool(kShowBanner).value_or(true) : true;
}

HomePageState::~HomePageState()
{
    QObject::disconnect(opened_);
}

void HomePageState::setShowBanner(bool value)
{
    if (showBanner_ == value)
        return;
    showBanner_ = value;
    Q_EMIT showBannerChanged();
}

void HomePageState::hideBannerForGood()
{
    if (auto *prefs = preferences(); !prefs || !prefs->setBool(kShowBanner, false))
        qCWarning(lcHome) << "Could not remember that the banner was removed";
    setShowBanner(false);
}

void HomePageState::setMessagingOverride(firebase::FirebaseMessaging *messaging)
{
    messagingOverride() = messaging;
}

void HomePageState::setupInteractedMessage()
{
    if (listening_)
        return;
    listening_ = true;
    listen();
}

QCoro::Task<> HomePageState::listen()
{
    QPointer<HomePageState> self(this);
    try {
        firebase::FirebaseMessaging *messaging = messagingOverride();
        if (!messaging)
            messaging = &firebase::FirebaseMessaging::instance();
        messaging_ = messaging;
        auto asking = messaging->getInitialMessage();
        const std::optional<firebase::RemoteMessage> launching = co_await asking;
        if (!self || !messaging_)
            co_return;
        if (launching)
            handleMessage(launching->data);
        opened_ = connect(messaging, &firebase::FirebaseMessaging::messageOpenedApp, this,
            [this](const firebase::RemoteMessage &message) { handleMessage(message.data); });
    } catch (const std::exception &e) {
        // No messaging service: the page works without it.
        qCDebug(lcHome) << "Opened messages are not followed:" << e.what();
    }
}

std::optional<QString> HomePageState::routeForMessage(const QVariantMap &data)
{
    const QVariant type = data.value(QStringLiteral("type"));
    if (type.typeId() != QMetaType::QString)
        return std::nullopt;
    const QString v = type.toString();
    if (v == QLatin1String("2"))
        return QStringLiteral("/forum");
    if (v == QLatin1String("1"))
        return QStringLiteral("/poems");
    if (v == QLatin1String("3")) {
        const QVariant id = data.value(QStringLiteral("questionId"));
        if (id.typeId() != QMetaType::QString) {
            qCDebug(lcHome) << "A post message without a post id opens nothing";
            return std::nullopt;
        }
        // One path segment whatever the id holds ("/", "?", "#", "%"): the router decodes it once.
        return QStringLiteral("/forum/") + QString::fromLatin1(QUrl::toPercentEncoding(id.toString()));
    }
    return std::nullopt;
}

void HomePageState::handleMessage(const QVariantMap &data)
{
    if (const auto route = routeForMessage(data))
        goRouter().push(*route);
}

} // namespace norvind::app
