#include "poems/player/recording_cache.h"

#include <plugins/connectivity.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSaveFile>
#include <qcoro/qcoronetworkreply.h>

#include <memory>

namespace norvind::app {

Q_LOGGING_CATEGORY(lcRecordings, "norvind.app.poems.recordings")

bool deviceIsOffline()
{
    return plugins::Connectivity::instance().checkConnectivity().contains(QStringLiteral("none"));
}

namespace {

// Only the owner may read or replace what the player will play.
bool makePrivateFolder(const QString &folder)
{
    if (!QDir().mkpath(folder))
        return false;
    return QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

bool writeWhole(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

void logFailure(const QString &what)
{
    qCInfo(lcRecordings).noquote() << "Recording not cached:" << what;
}

} // namespace

QString RecordingCache::defaultFolder()
{
    return QDir::temp().filePath(QStringLiteral("norvind-recordings"));
}

RecordingCache::RecordingCache(QString folder)
    : folder_(std::move(folder))
{ }

QString RecordingCache::pathFor(const QString &link) const
{
    const QByteArray hash = QCryptographicHash::hash(link.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QDir(folder_).filePath(QString::fromLatin1(hash));
}

QCoro::Task<RecordingCache::Outcome> RecordingCache::ensure(QString link) const
{
    Outcome outcome;
    outcome.path = pathFor(link);
    if (QFile::exists(outcome.path)) {
        outcome.cached = true;
        co_return outcome;
    }
    const QString folder = folder_;
    auto manager = std::make_unique<QNetworkAccessManager>();
    QNetworkRequest request { QUrl(link) };
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    std::unique_ptr<QNetworkReply> reply(manager->get(request));
    co_await qCoro(reply.get()).waitForFinished();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (reply->error() != QNetworkReply::NoError) {
        logFailure(reply->errorString());
        outcome.offline = deviceIsOffline();
        co_return outcome;
    }
    // A file: address has no status; an HTTP answer counts only when it is a 2xx.
    if (status.isValid() && (status.toInt() < 200 || status.toInt() > 299)) {
        logFailure(QStringLiteral("status %1").arg(status.toInt()));
        co_return outcome;
    }
    const QByteArray body = reply->readAll();
    if (!makePrivateFolder(folder) || !writeWhole(outcome.path, body)) {
        logFailure(QStringLiteral("cannot write ") + outcome.path);
        co_return outcome;
    }
    outcome.cached = true;
    co_return outcome;
}

} // namespace norvind::app
