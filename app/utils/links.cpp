/*
 * Backs the QML Links singleton: open starts the launch coroutine and returns at once, and
 * openLogged turns any std::exception from launchURL into a warning under norvind.app.utils.
 */
#include "utils/links.h"

#include "utils/launch.h"

#include <QLoggingCategory>

namespace norvind::app {

namespace {

Q_LOGGING_CATEGORY(lcLinks, "norvind.app.utils")

QCoro::Task<> openLogged(QString url)
{
    try {
        auto launching = launchURL(url);
        co_await launching;
    } catch (const std::exception &e) {
        qCWarning(lcLinks).noquote() << "Could not open" << url << ":" << e.what();
    }
}

} // namespace

Links &Links::instance()
{
    static Links links;
    return links;
}

void Links::open(const QString &url)
{
    // The task is not awaited; because openLogged catches every std::exception, none reaches the
    // view that called open.
    openLogged(url);
}

} // namespace norvind::app
