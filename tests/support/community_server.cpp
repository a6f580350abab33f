// Starting, killing and stopping norvind-server processes for the tests.
#include "support/community_server.h"

#include <QFileInfo>
#include <QTest>

#include <stdexcept>

namespace norvind::testing {

namespace {

// The path is read from the environment on each call, so missing() and start() see the same value.
QString program()
{
    return qEnvironmentVariable("NORVIND_SERVER_BINARY");
}

} // namespace

QString CommunityServer::missing()
{
    // An unset variable gives an empty path, which counts as missing, as does a file that is not
    // executable.
    if (program().isEmpty() || !QFileInfo(program()).isExecutable())
        return QStringLiteral("norvind-server is not built (NORVIND_SERVER_BINARY)");
    return {};
}

QStringList CommunityServer::localProvider(const QString &origin)
{
    return { QStringLiteral("--google-origin"), origin };
}

CommunityServer::CommunityServer(CommunityServerOptions options, quint16 port)
    : options_(std::move(options))
{
    // A throw from start() leaves the object unconstructed, so the destructor never runs for it.
    start(port);
}

CommunityServer::~CommunityServer()
{
    if (isRunning()) {
        // A polite stop first, with up to 10 s before SIGKILL; the last wait collects the killed
        // process.
        process_->terminate();
        if (!process_->waitForFinished(10000))
            process_->kill();
        process_->waitForFinished(5000);
    }
}

void CommunityServer::start(quint16 port)
{
    process_ = std::make_unique<QProcess>();
    process_->setProcessChannelMode(QProcess::SeparateChannels);
    // Port 0 is passed as is; the real port is learned from the ready line, not from this
    // argument.
    const QStringList arguments
        = QStringList { QStringLiteral("--database"), options_.database, QStringLiteral("--signing-key"),
              options_.signingKey, QStringLiteral("--port"), QString::number(port) }
        + options_.google + options_.extra;
    process_->start(program(), arguments);
    if (!process_->waitForStarted(10000))
        throw std::runtime_error("norvind-server did not start");
    QByteArray line;
    // Each poll reads at most one line and overwrites the last, so after an early exit line holds
    // the last line read.
    const bool ready = QTest::qWaitFor(
        [&] {
            if (process_->canReadLine())
                line = process_->readLine().trimmed();
            return line.startsWith("NORVIND_SERVER_READY ") || process_->state() != QProcess::Running;
        },
        // Its schema steps and first sessions take seconds on a quiet machine, many more on a busy one.
        120000);
    // ready alone also means the process exited, so the marker is checked again.
    if (!ready || !line.startsWith("NORVIND_SERVER_READY "))
        throw std::runtime_error("norvind-server did not become ready: " + line.toStdString() + " "
            + process_->readAllStandardError().toStdString());
    url_ = QUrl(QString::fromUtf8(line.mid(line.indexOf(' ') + 1)));
}

void CommunityServer::kill()
{
    process_->kill();
    process_->waitForFinished(5000);
}

void CommunityServer::restart()
{
    // Read before the kill; start() replaces process_ with a new QProcess.
    const quint16 port = this->port();
    if (isRunning())
        kill();
    start(port);
}

} // namespace norvind::testing
