// Network connectivity: the current connection kinds and a stream of changes, each a list of kinds
// ("wifi", "ethernet", "mobile", "bluetooth", "other" or "none"), from Qt's network information.
#pragma once

#include <QObject>
#include <QStringList>

namespace norvind::plugins {

class Connectivity : public QObject {
    Q_OBJECT
public:
    // The process-wide monitor; loads the platform's network-information backend at first use.
    static Connectivity &instance();

    QStringList checkConnectivity() const;
    // Reports a change as the platform would (tests, and platforms without a backend).
    void simulateChange(const QStringList &kinds) { Q_EMIT connectivityChanged(kinds); }

Q_SIGNALS:
    void connectivityChanged(const QStringList &kinds);

private:
    Connectivity();
};

} // namespace norvind::plugins
