/*
 * Maps Qt's network information onto lists of connection kinds. connectivityTypes turns a
 * reachability and a transport medium into one kind. The Connectivity singleton loads a backend
 * that reports reachability once, on first use. It then re-emits the current kinds whenever
 * reachability or medium changes, and checkConnectivity answers from the same mapping.
 */
#include "plugins/connectivity.h"

#include <QNetworkInformation>

namespace norvind::plugins {

QStringList connectivityTypes(
    QNetworkInformation::Reachability reachability, QNetworkInformation::TransportMedium medium)
{
    // Only Disconnected gives "none"; Unknown and every connected level fall through to the
    // medium.
    if (reachability == QNetworkInformation::Reachability::Disconnected)
        return { QStringLiteral("none") };
    switch (medium) {
    case QNetworkInformation::TransportMedium::Ethernet:
        return { QStringLiteral("ethernet") };
    case QNetworkInformation::TransportMedium::WiFi:
        return { QStringLiteral("wifi") };
    case QNetworkInformation::TransportMedium::Cellular:
        return { QStringLiteral("mobile") };
    case QNetworkInformation::TransportMedium::Bluetooth:
        return { QStringLiteral("bluetooth") };
    // Unknown and any other medium give "other", e.g. Online over an Unknown medium gives
    // {"other"}.
    default:
        return { QStringLiteral("other") };
    }
}

namespace {

QStringList kindsOf(const QNetworkInformation *info)
{
    // No instance, as when no backend loaded, is read as Unknown/Unknown and so gives {"other"}.
    if (!info)
        return connectivityTypes(
            QNetworkInformation::Reachability::Unknown, QNetworkInformation::TransportMedium::Unknown);
    return connectivityTypes(info->reachability(), info->transportMedium());
}

} // namespace

Connectivity &Connectivity::instance()
{
    static auto *c = new Connectivity; // lives until exit
    return *c;
}

Connectivity::Connectivity()
{
    if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
        return; // no backend: changes are never reported
    auto *info = QNetworkInformation::instance();
    // Reads info at emit time, so either signal sends the whole current list, not just the field
    // that changed.
    auto report = [this, info] { Q_EMIT connectivityChanged(kindsOf(info)); };
    connect(info, &QNetworkInformation::reachabilityChanged, this, report);
    connect(info, &QNetworkInformation::transportMediumChanged, this, report);
}

QStringList Connectivity::checkConnectivity() const
{
    return kindsOf(QNetworkInformation::instance());
}

} // namespace norvind::plugins
