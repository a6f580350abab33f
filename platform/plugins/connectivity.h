// Network connectivity: the current connection kinds and a stream of changes, each a list of kinds
// ("wifi", "ethernet", "mobile", "bluetooth", "other" or "none"), from Qt's network information.
#pragma once

#include <QNetworkInformation>
#include <QObject>
#include <QStringList>

namespace norvind::plugins {

// "none" only when the system says disconnected; otherwise the medium ("wifi", "ethernet", "mobile",
// "bluetooth") or "other" when it cannot tell. An unknown reachability is not "none": a system
// that cannot tell must not make the application behave as offline.
QStringList connectivityTypes(
    QNetworkInformation::Reachability reachability, QNetworkInformation::TransportMedium medium);

class Connectivity : public QObject {
    Q_OBJECT
public:
    // The process-wide monitor; loads the platform's network-information backend at first use.
    static Connectivity &instance();

    // Without a network-information backend the state is unknown: "other".
    QStringList checkConnectivity() const;
    // Reports a change as the platform would (tests, and platforms without a backend).
    void simulateChange(const QStringList &kinds) { Q_EMIT connectivityChanged(kinds); }

Q_SIGNALS:
    void connectivityChanged(const QStringList &kinds);

private:
    Connectivity();
};

} // namespace norvind::plugins
