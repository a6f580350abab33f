/*
 * Builds the entries of the general options card and the social links card, and runs what a tap on
 * each one does. The views call static invokables. options and socialMedia flatten the structs
 * into variant maps, and activate and openSocial start coroutines without awaiting them. A tap
 * either pushes a route on the shared router or opens an external address through quietly, which
 * logs any std::exception and swallows it.
 */
#include "settings/widgets/general_options.h"

#include "core/config.h"
#include "routes/app_router.h"
#include "settings/settings_logging.h"
#include "utils/globals.h"
#include "utils/launch.h"

#include <toolkit/localization.h>

#include <functional>

namespace norvind::app {

namespace {
// Icon folder, prefixed to each entry's file name.
const QString kIcons = QStringLiteral("assets/images/setting_icon/svg/");

// A tap's action ends quietly when the address cannot be opened.
QCoro::Task<> quietly(std::function<QCoro::Task<>()> start)
{
    try {
        // Named awaits (GCC 12): docs/ARCHITECTURE.md.
        QCoro::Task<> action = start();
        co_await action;
    } catch (const std::exception &e) {
        qCInfo(lcSettings).noquote() << "The option's address could not be opened:" << e.what();
    }
}
} // namespace

QList<GeneralOption> generalOptions()
{
    QList<GeneralOption> list;
    // The administrator entry comes first, and only when the session says the user is an
    // administrator at the moment of the call.
    if (session().isAdmin)
        list.append({ kIcons + QStringLiteral("users.svg"), QStringLiteral("Admin Panel"),
            GeneralOptionType::adminPanel, std::nullopt });
    list.append({ kIcons + QStringLiteral("insta.svg"), toolkit::tr(QStringLiteral("followUs")),
        GeneralOptionType::followUs, std::nullopt });
    list.append({ kIcons + QStringLiteral("star.svg"), toolkit::tr(QStringLiteral("rateUs")),
        GeneralOptionType::rateUs, toolkit::tr(QStringLiteral("doYouEnjoy")) });
    list.append({ kIcons + QStringLiteral("share.svg"), toolkit::tr(QStringLiteral("inviteFriends")),
        GeneralOptionType::inviteFriends, toolkit::tr(QStringLiteral("shareWithLink")) });
    return list;
}

const QList<SocialMedia> &socialMediaList()
{
    // Built once on first call, so config::productSite() is read only once. The links are not
    // passed on: openSocialAsync chooses by name.
    static const QList<SocialMedia> list = {
        { kIcons + QStringLiteral("serlo.svg"), QStringLiteral("Website"), config::productSite() },
        { kIcons + QStringLiteral("envelope.svg"), QStringLiteral("Contact"), QString() },
        { kIcons + QStringLiteral("info.svg"), QStringLiteral("About"), std::nullopt },
    };
    return list;
}

QVariantList GeneralOptions::options()
{
    QVariantList out;
    // A missing subtitle becomes an empty string. type goes out as the enum's int, which activate
    // takes back: adminPanel 0, followUs 1, rateUs 2, inviteFriends 3.
    for (const GeneralOption &o : generalOptions())
        out.append(QVariantMap { { QStringLiteral("icon"), o.icon }, { QStringLiteral("title"), o.title },
            { QStringLiteral("subtitle"), o.subtitle.value_or(QString()) },
            { QStringLiteral("type"), int(o.type) } });
    return out;
}

QVariantList GeneralOptions::socialMedia()
{
    QVariantList out;
    for (const SocialMedia &s : socialMediaList())
        out.append(QVariantMap { { QStringLiteral("icon"), s.icon }, { QStringLiteral("name"), s.name } });
    return out;
}

void GeneralOptions::activate(int type)
{
    // The returned task is not awaited here.
    activateAsync(GeneralOptionType(type));
}

void GeneralOptions::openSocial(const QString &name)
{
    openSocialAsync(name);
}

QCoro::Task<> GeneralOptions::activateAsync(GeneralOptionType type)
{
    std::function<QCoro::Task<>()> start;
    // adminPanel pushes its route at once and never goes through quietly. A value outside the four
    // leaves start empty, so calling it in quietly throws std::bad_function_call, which is logged
    // there.
    switch (type) {
    case GeneralOptionType::adminPanel:
        goRouter().push(QStringLiteral("/adminpanel"));
        co_return;
    case GeneralOptionType::followUs:
        start = [] { return launchURL(config::socialProfile()); };
        break;
    case GeneralOptionType::rateUs:
        start = [] { return launchURL(config::storeRating()); };
        break;
    case GeneralOptionType::inviteFriends:
        start = [] { return onShare(); };
        break;
    }
    QCoro::Task<> running = quietly(std::move(start));
    co_await running;
}

QCoro::Task<> GeneralOptions::openSocialAsync(QString name)
{
    std::function<QCoro::Task<>()> start;
    // The names must equal those in socialMediaList. Any other name, "About" among them, opens
    // "/about".
    if (name == QLatin1String("Contact")) {
        start = [] { return launchEmail(); };
    } else if (name == QLatin1String("Website")) {
        start = [] { return launchURL(config::productSite()); };
    } else {
        goRouter().push(QStringLiteral("/about"));
        co_return;
    }
    QCoro::Task<> running = quietly(std::move(start));
    co_await running;
}

} // namespace norvind::app
