// Product addresses (deployment configuration).
#pragma once

#include <QString>

namespace norvind::app::config {

inline QString productSite()
{
    return QStringLiteral("https://norvind.app");
}
// The maker's video channel (the home hub's video banner).
inline QString videoSite()
{
    return QStringLiteral("https://www.youtube.com/@norvindtv");
}
// The toy's product page on the marketplace (the promotional banner's second choice).
inline QString marketplaceProductPage()
{
    return QStringLiteral("https://www.wildberries.ru/brands/norvind");
}
// The product's profile on the social network (the settings' "follow us").
inline QString socialProfile()
{
    return QStringLiteral("https://www.instagram.com/norvind.app");
}
// Where the application is rated (the settings' "rate us").
inline QString storeRating()
{
    return QStringLiteral("https://apps.microsoft.com/detail/norvind");
}
inline QString supportEmail()
{
    return QStringLiteral("support@norvind.app");
}

} // namespace norvind::app::config
