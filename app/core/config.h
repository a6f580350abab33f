// Product addresses (deployment configuration).
#pragma once

#include <QString>

namespace norvind::app::config {

inline QString productSite()
{
    return QStringLiteral("https://norvind.app");
}
inline QString supportEmail()
{
    return QStringLiteral("support@norvind.app");
}

} // namespace norvind::app::config
