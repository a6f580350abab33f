// norvind-server instances started for a test on loopback (the binary named by NORVIND_SERVER_BINARY),
// all over one database, with a signing key and the local sign-in provider as Google. An instance can
// be killed (SIGKILL) and started again on its port.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>

namespace norvind::testing {

struct CommunityServerOptions {
    QString database; // libpq connection string
    QString signingKey; // PEM file, made when missing; shared by the instances
    QString googleOrigin; // the local sign-in provider
};

class CommunityServer {
public:
    // Why no server can be started here, or an empty text.
    static QString missing();
    // Starts an instance on a free port (or the given one); throws std::runtime_error with its
    // output when it does not come up.
    explicit CommunityServer(CommunityServerOptions options, quint16 port = 0);
    ~CommunityServer();

    QUrl origin() const { return origin_; }
    quint16 port() const { return quint16(origin_.port()); }
    // SIGKILL: no goodbye to any client.
    void kill();
    // Starts it again on the same port.
    void restart();

private:
    void start(quint16 port);
    CommunityServerOptions options_;
    std::unique_ptr<QProcess> process_;
    QUrl origin_;
};

} // namespace norvind::testing
