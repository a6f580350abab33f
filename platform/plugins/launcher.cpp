#include "plugins/launcher.h"

#include <QDesktopServices>
#include <QUrlQuery>

namespace norvind::plugins {

namespace {
UrlLauncher::Opener g_opener;
}

bool UrlLauncher::canLaunch(const QUrl &url)
{
    return url.isValid() && !url.scheme().isEmpty();
}

QCoro::Task<bool> UrlLauncher::launch(const QUrl &url)
{
    if (g_opener)
        co_return g_opener(url);
    co_return QDesktopServices::openUrl(url);
}

void UrlLauncher::setOpener(Opener opener) { g_opener = std::move(opener); }

QCoro::Task<bool> ShareSheet::shareText(const QString &text)
{
    QUrl mail(QStringLiteral("mailto:"));
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("body"), text);
    mail.setQuery(q);
    co_return co_await UrlLauncher::launch(mail);
}

}  // namespace norvind::plugins
