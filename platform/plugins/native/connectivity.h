// Network connectivity over Qt's network information: the connection types the application sees.
#pragma once

#include <QNetworkInformation>
#include <QStringList>

namespace norvind::plugins::native {

// "none" when disconnected; otherwise the medium ("wifi", "ethernet", "mobile", "bluetooth") or
// "other" when the backend cannot tell.
QStringList connectivityTypes(
    QNetworkInformation::Reachability reachability, QNetworkInformation::TransportMedium medium);

} // namespace norvind::plugins::native
