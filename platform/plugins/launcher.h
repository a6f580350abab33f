// Opening addresses with the platform's default handler, and the share sheet (on the desktop: a new
// mail message holding the text).
#pragma once

#include <QUrl>
#include <functional>
#include <qcoro/qcorotask.h>

namespace norvind::plugins {

class UrlLauncher {
public:
    using Opener = std::function<bool(const QUrl &)>;
    // Whether the platform has a handler for the address.
    static bool canLaunch(const QUrl &url);
    // Hands the address to the default handler; false when it refused.
    static QCoro::Task<bool> launch(const QUrl &url);
    // Replaces the platform opener (tests); an empty function restores it.
    static void setOpener(Opener opener);
};

class ShareSheet {
public:
    static QCoro::Task<bool> shareText(const QString &text);
};

} // namespace norvind::plugins
