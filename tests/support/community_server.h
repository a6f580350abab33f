// norvind-server instances started for a test on loopback (the binary named by NORVIND_SERVER_BINARY),
// over one database, with a signing key and a stand-in for Google's sign-in. An instance can be killed
// (SIGKILL) and started again on its port; it is stopped with its owner, pass or fail.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>

namespace norvind::testing {

struct CommunityServerOptions {
    QString database; // libpq connection string
    QString signingKey; // PEM file, shared by the instances; made by the first for a database with no user
    // The arguments naming the sign-in provider that stands in for Google (localProvider(), or the
    // server tests' own token issuer).
    QStringList google;
    QStringList extra; // further arguments
};

class CommunityServer {
public:
    // Why no server can be started here, or an empty text.
    static QString missing();
    // The arguments for the local sign-in provider (tools/dev_idp) at origin.
    static QStringList localProvider(const QString &origin);
    // Starts an instance on a free port (or the given one); throws std::runtime_error with its
    // output when it does not come up.
    explicit CommunityServer(CommunityServerOptions options, quint16 port = 0);
    ~CommunityServer();
    CommunityServer(const CommunityServer &) = delete;
    CommunityServer &operator=(const CommunityServer &) = delete;

    QUrl url() const { return url_; }
    quint16 port() const { return quint16(url_.port()); }
    bool isRunning() const { return process_ && process_->state() == QProcess::Running; }
    qint64 processId() const { return process_ ? process_->processId() : 0; }
    // What it has written to its error output (its log) since the last call.
    QByteArray output() { return process_->readAllStandardError(); }
    // SIGKILL: no goodbye to any client.
    void kill();
    // Starts it again on the same port.
    void restart();

private:
    void start(quint16 port);
    CommunityServerOptions options_;
    std::unique_ptr<QProcess> process_;
    QUrl url_;
};

} // namespace norvind::testing
