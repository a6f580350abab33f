#include "bottom_navigation/bloc/tab/user_info_loader.h"

#include "core/locator.h"
#include "repositories/notifications_repository.h"

#include <plugins/connectivity.h>
#include <plugins/preferences.h>

#include <QDebug>
#include <QLoggingCategory>

#include <algorithm>

namespace norvind::app {

namespace {

Q_LOGGING_CATEGORY(lcUser, "norvind.app.bottom_navigation.user")

const QString kLastVisit = QStringLiteral("lastVisit");

// Each load and each sign-out starts a new generation; a load of an older one writes nothing more.
quint64 g_generation = 0;
QMetaObject::Connection g_retry;

void cancelRetry()
{
    if (g_retry)
        QObject::disconnect(g_retry);
    g_retry = {};
}

plugins::PreferenceStore *prefs()
{
    return locator.get<plugins::PreferenceStore>();
}

struct Superseded : std::runtime_error {
    Superseded()
        : std::runtime_error("superseded by a newer load")
    { }
};

QCoro::Task<> loadNetworkDependentUserInfo(SessionUser user, quint64 generation)
{
    Q_UNUSED(user);
    auto current = [generation] {
        if (generation != g_generation)
            throw Superseded();
    };
    if (!userInfoSources().idTokenClaims)
        throw std::runtime_error("The identity service is not available.");
    const QVariantMap claims = co_await userInfoSources().idTokenClaims();
    current();
    const QVariant role = claims.value(QStringLiteral("role"));
    session().isAdmin = role.typeId() == QMetaType::QString && role.toString() == QLatin1String("admin");

    UserFavourites favourites = co_await retrieveUserFavourites();
    current();
    Globals::setUserFavourites(std::move(favourites));

    const bool badge = co_await checkLastVisit();
    current();
    Globals::instance().setShowBadge(badge);
}

QCoro::Task<> runRetry(SessionUser user, quint64 generation)
{
    try {
        co_await loadNetworkDependentUserInfo(std::move(user), generation);
    } catch (...) {
        // One reload per failed load: a failure here waits for no further connection.
    }
}

void retryOnConnectivity(SessionUser user)
{
    cancelRetry();
    const quint64 generation = g_generation;
    g_retry = QObject::connect(&plugins::Connectivity::instance(),
        &plugins::Connectivity::connectivityChanged, [user, generation](const QStringList &kinds) {
            const bool connected = std::any_of(
                kinds.begin(), kinds.end(), [](const QString &k) { return k != QLatin1String("none"); });
            if (!connected)
                return;
            cancelRetry();
            // Only for the user still signed in, and only if no newer load began.
            const auto now = userInfoSources().currentUser();
            if (generation != g_generation || !now || now->uid != user.uid)
                return;
            runRetry(user, generation);
        });
}

} // namespace

UserInfoSources &userInfoSources()
{
    static UserInfoSources sources;
    return sources;
}

void resetSession()
{
    ++g_generation;
    cancelRetry();
    Session &s = session();
    s.signedInUser.reset();
    s.isAdmin = false;
    s.changedDisplayName.reset();
    Globals::setUserFavourites(UserFavourites::empty());
    Globals::instance().setShowBadge(false);
}

bool userInfoRetryPending()
{
    return bool(g_retry);
}

QCoro::Task<bool> getUserInfo()
{
    resetSession();
    const quint64 generation = g_generation;
    std::optional<SessionUser> user;
    try {
        user = userInfoSources().currentUser ? userInfoSources().currentUser() : std::nullopt;
    } catch (...) { }
    if (!user)
        co_return true;
    session().signedInUser = *user;
    NotificationApi::followUser(user->email);
    try {
        co_await loadNetworkDependentUserInfo(*user, generation);
        co_return true;
    } catch (const Superseded &) {
        co_return true; // a sign-out or a newer load took over; nothing to report

    } catch (const std::exception &e) {
        qCWarning(lcUser).noquote() << "Loading the user's data failed:" << e.what();
    } catch (...) {
        qCWarning(lcUser) << "Loading the user's data failed.";
    }
    if (generation == g_generation)
        retryOnConnectivity(*user);
    co_return false;
}

QCoro::Task<UserFavourites> retrieveUserFavourites()
{
    if (!userInfoSources().userFavourites)
        throw std::runtime_error("The user's favourites cannot be read here.");
    co_return co_await userInfoSources().userFavourites();
}

QCoro::Task<bool> checkLastVisit()
{
    const QDateTime now = QDateTime::currentDateTime();
    auto update = [now] { prefs()->setString(kLastVisit, now.toString(Qt::ISODateWithMs)); };
    const std::optional<QString> stored = prefs()->getString(kLastVisit);
    const QDateTime previous = stored ? QDateTime::fromString(*stored, Qt::ISODateWithMs) : QDateTime();
    // Nothing to compare with (first check, or a text that is no date): start from now.
    if (!previous.isValid()) {
        update();
        co_return false;
    }
    if (!userInfoSources().lastForumChange)
        throw std::runtime_error("The forum's last change cannot be read here.");
    const QDateTime lastChange = co_await userInfoSources().lastForumChange();
    const bool changed = lastChange > previous;
    update();
    co_return changed;
}

} // namespace norvind::app
