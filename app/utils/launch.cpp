/*
 * Opens web addresses and a new mail to the support address through the platform's URL launcher,
 * and shares the product site through the share sheet. launchURL and launchEmail ask canLaunch
 * before launch, and throw LaunchError on a refusal or a failed launch; onShare awaits the sheet
 * and ignores its result.
 */
#include "utils/launch.h"

#include "core/config.h"

#include <plugins/launcher.h>

#include <QUrl>

namespace norvind::app {

QCoro::Task<> launchURL(QString url)
{
    const QUrl uri(url);
    // Links come from documents other users write: only web addresses are opened.
    const QString scheme = uri.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        throw LaunchError(("Could not launch " + url).toStdString());
    if (!plugins::UrlLauncher::canLaunch(uri))
        throw LaunchError("cannot launch url");
    QCoro::Task<bool> launching = plugins::UrlLauncher::launch(uri);
    if (!co_await launching)
        throw LaunchError("cannot launch url");
}

QCoro::Task<> launchEmail()
{
    QUrl uri;
    uri.setScheme(QStringLiteral("mailto"));
    uri.setPath(config::supportEmail());
    if (!plugins::UrlLauncher::canLaunch(uri))
        throw LaunchError(("Could not launch " + uri.toString()).toStdString());
    QCoro::Task<bool> launching = plugins::UrlLauncher::launch(uri);
    if (!co_await launching)
        throw LaunchError(("Could not launch " + uri.toString()).toStdString());
}

QCoro::Task<> onShare()
{
    const QString site = config::productSite();
    QCoro::Task<bool> sharing = plugins::ShareSheet::shareText(site);
    co_await sharing;
}

} // namespace norvind::app
