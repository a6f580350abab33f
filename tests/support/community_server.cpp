#include "support/community_server.h"

#include <QFileInfo>
#include <QTest>

#include <stdexcept>

namespace norvind::testing {

QString CommunityServer::missing()
{
    const QString binary = qEnvironmentVariable("NORVIND_SERVER_BINARY");
    if (binary.isEmpty() || !QFileInfo(binary).isExecutable())
        return QStringLiteral("norvind-server is not built (NORVIND_SERVER_BINARY)");
    return {};
}

CommunityServer::CommunityServer(CommunityServerOptions options, quint16 port)
    : options_(std::move(options))
{
    start(port);
}

CommunityServer::~CommunityServer()
{
    if (process_ && process_->state() == QProcess::Running) {
        process_->terminate();
        if (!process_->waitForFinished(5000))
            process_->kill();
        process_->waitForFinished(5000);
    }
}

void CommunityServer::start(quint16 port)
{
    process_ = std::make_unique<QProcess>();
    process_->setProcessChannelMode(QProcess::SeparateChannels);
    QStringList arguments { QStringLiteral("--database"), options_.database, QStringLiteral("--signing-key"),
        options_.signingKey, QStringLiteral("--port"), QString::number(port),
        QStringLiteral("--google-origin"), options_.googleOrigin };
    process_->start(qEnvironmentVariable("NORVIND_SERVER_BINARY"), arguments);
    if (!process_->waitForStarted(10000))
        throw std::runtime_error("norvind-server did not start");
    // A server that says nothing in time is reported below by the line it did not print.
    static_cast<void>(QTest::qWaitFor(
        [this] { return process_->canReadLine() || process_->state() != QProcess::Running; }, 30000));
    const QString line = QString::fromUtf8(process_->readLine()).trimmed();
    if (!line.startsWith(QLatin1String("NORVIND_SERVER_READY ")))
        throw std::runtime_error("norvind-server said: " + line.toStdString() + " "
            + process_->readAllStandardError().toStdString());
    origin_ = QUrl(line.section(QLatin1Char(' '), 1));
}

void CommunityServer::kill()
{
    process_->kill();
    process_->waitForFinished(5000);
}

void CommunityServer::restart()
{
    const quint16 port = this->port();
    if (process_->state() == QProcess::Running)
        kill();
    start(port);
}

} // namespace norvind::testing
