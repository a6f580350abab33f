#include "plugins/launcher.h"

#include <QDesktopServices>
#include <QUrlQuery>

namespace norvind::plugins {

namespace {
UrlLauncher::Opener g_opener;
}

bool UrlLauncher::canLaunch(const QUrl &url)
{
    // Only web and mail addresses are handed to the platform.
    const QString scheme = url.scheme().toLower();
    return url.isValid()
        && (scheme == QLatin1String("http") || scheme == QLatin1String("https")
            || scheme == QLatin1String("mailto"));
}

QCoro::Task<bool> UrlLauncher::launch(const QUrl &url)
{
    if (!canLaunch(url))
        co_return false;
    if (g_opener)
        co_return g_opener(url);
    co_return QDesktopServices::openUrl(url);
}

void UrlLauncher::setOpener(Opener opener)
{
    g_opener = std::move(opener);
}

QCoro::Task<bool> ShareSheet::shareText(const QString &text)
{
    QUrl mail(QStringLiteral("mailto:"));
    QUrlQuery q;
    // Encoded here: QUrlQuery would read "%xx" in the text as already encoded.
    q.addQueryItem(QStringLiteral("body"), QString::fromLatin1(QUrl::toPercentEncoding(text)));
    mail.setQuery(q);
    QCoro::Task<bool> launching = UrlLauncher::launch(mail);
    co_return co_await launching;
}

} // namespace norvind::plugins
