#include "poems/player/recording_cache.h"

#include <firebase/firebase_exception.h>
#include <firebase/storage.h>
#include <plugins/connectivity.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>
#include <qcoro/qcoronetworkreply.h>

#include <memory>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace norvind::app {

Q_LOGGING_CATEGORY(lcRecordings, "norvind.app.poems.recordings")

bool deviceIsOffline()
{
    return plugins::Connectivity::instance().checkConnectivity().contains(QStringLiteral("none"));
}

namespace {

// The folder as a private one of this user: made 0700 when missing; an existing one must be a real
// folder (not a symbolic link) owned by this user, and loses any access of others.
bool makePrivateFolder(const QString &folder)
{
    if (!QDir().mkpath(QFileInfo(folder).absolutePath()))
        return false;
#ifdef Q_OS_UNIX
    const QByteArray path = QFile::encodeName(folder);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat info { };
    if (::lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        return false;
    return (info.st_mode & 077) == 0 || ::chmod(path.constData(), 0700) == 0;
#else
    return QDir().mkpath(folder) && !QFileInfo(folder).isSymLink()
        && QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
#endif
}

// A cache file this user wrote: a regular file, not a link to something else.
bool isOwnFile(const QString &file)
{
#ifdef Q_OS_UNIX
    struct stat info { };
    return ::lstat(QFile::encodeName(file).constData(), &info) == 0 && S_ISREG(info.st_mode)
        && info.st_uid == ::geteuid();
#else
    const QFileInfo info(file);
    return info.isFile() && !info.isSymLink();
#endif
}

void logFailure(const QString &what)
{
    // Never the link: a storage address may carry an access token.
    qCInfo(lcRecordings).noquote() << "Recording not cached:" << what;
}

// One download of a recording into the file, from one address.
struct Fetch {
    QString failure; // empty when the file was written
    bool offline = false; // it failed and the device has no connection
    bool answered = false; // a server answered, if only with an error
};

QCoro::Task<Fetch> download(
    QUrl link, QString path, RecordingCache::LinkCheck accepts, RecordingCache::Limits limits)
{
    Fetch fetched;
    auto manager = std::make_unique<QNetworkAccessManager>();
    QNetworkRequest request { link };
    // Every hop of a redirection is checked like the link itself.
    request.setAttribute(
        QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setTransferTimeout(int(limits.stall.count()));
    auto file = std::make_unique<QSaveFile>(path);
    if (!file->open(QIODevice::WriteOnly)) {
        fetched.failure = QStringLiteral("cannot write ") + path;
        co_return fetched;
    }
    std::unique_ptr<QNetworkReply> reply(manager->get(request));
    QNetworkReply *r = reply.get();
    r->setReadBufferSize(qint64(256) * 1024);
    QSaveFile *out = file.get();
    QString failure;
    const auto fail = [r, &failure](const QString &why) {
        if (failure.isEmpty())
            failure = why;
        r->abort();
    };
    QObject::connect(r, &QNetworkReply::redirected, r, [r, accepts, fail](const QUrl &target) {
        if (accepts(target))
            Q_EMIT r->redirectAllowed();
        else
            fail(QStringLiteral("redirected to an address that is not accepted"));
    });
    QObject::connect(r, &QNetworkReply::metaDataChanged, r, [r, limits, fail] {
        const QVariant length = r->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > limits.maxBytes)
            fail(QStringLiteral("the recording is larger than the limit"));
    });
    QObject::connect(r, &QNetworkReply::readyRead, r, [r, out, limits, fail] {
        const QByteArray chunk = r->readAll();
        if (out->size() + chunk.size() > limits.maxBytes)
            fail(QStringLiteral("the recording is larger than the limit"));
        else if (out->write(chunk) != chunk.size())
            fail(QStringLiteral("cannot write the recording"));
    });
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(
        &deadline, &QTimer::timeout, r, [fail] { fail(QStringLiteral("the download took too long")); });
    deadline.start(limits.total);
    if (!r->isFinished())
        co_await qCoro(r).waitForFinished();
    deadline.stop();

    const QVariant status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    fetched.answered = status.isValid();
    if (failure.isEmpty() && r->error() != QNetworkReply::NoError) {
        failure = r->errorString();
        fetched.offline = r->error() != QNetworkReply::OperationCanceledError && deviceIsOffline();
    }
    // A file: address has no status; an HTTP answer counts only when it is a 2xx.
    if (failure.isEmpty() && status.isValid() && (status.toInt() < 200 || status.toInt() > 299))
        failure = QStringLiteral("status %1").arg(status.toInt());
    if (failure.isEmpty()) {
        const QByteArray rest = r->readAll();
        if (out->size() + rest.size() > limits.maxBytes || out->write(rest) != rest.size())
            failure = QStringLiteral("the recording is larger than the limit");
    }
    if (failure.isEmpty() && !out->commit())
        failure = QStringLiteral("cannot write ") + path;
    if (!failure.isEmpty())
        out->cancelWriting();
    fetched.failure = failure;
    co_return fetched;
}

} // namespace

QString RecordingCache::defaultFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation))
        .filePath(QStringLiteral("recordings"));
}

RecordingCache::LinkCheck RecordingCache::defaultLinks()
{
    return [](const QUrl &link) {
        if (firebase::isPublicHttpsLink(link))
            return true;
        try {
            return firebase::FirebaseStorage::instance().isDownloadUrl(link);
        } catch (const firebase::FirebaseException &) {
            return false; // no storage set up
        }
    };
}

RecordingCache::OtherLinks RecordingCache::defaultOtherLinks()
{
    return [](const QUrl &link) {
        try {
            return firebase::FirebaseStorage::instance().otherLinksTo(link);
        } catch (const firebase::FirebaseException &) {
            return QList<QUrl>(); // no storage set up
        }
    };
}

RecordingCache::RecordingCache(QString folder, LinkCheck accepts, Limits limits, OtherLinks others)
    : folder_(std::move(folder))
    , accepts_(std::move(accepts))
    , limits_(limits)
    , others_(std::move(others))
{ }

bool RecordingCache::accepts(const QString &link) const
{
    const QUrl url(link, QUrl::StrictMode);
    return url.isValid() && accepts_ && accepts_(url);
}

QString RecordingCache::pathFor(const QString &link) const
{
    const QByteArray hash = QCryptographicHash::hash(link.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QDir(folder_).filePath(QString::fromLatin1(hash));
}

QCoro::Task<RecordingCache::Outcome> RecordingCache::ensure(QString link) const
{
    Outcome outcome;
    outcome.path = pathFor(link);
    if (!accepts(link)) {
        logFailure(QStringLiteral("the link is neither a public https address nor one of the storage's"));
        co_return outcome;
    }
    if (!makePrivateFolder(folder_)) {
        logFailure(QStringLiteral("the cache folder is not this user's private folder"));
        co_return outcome;
    }
    if (isOwnFile(outcome.path)) {
        outcome.cached = true;
        co_return outcome;
    }
    // Whatever else has the name (a link, a folder) is not written through.
    if (QFileInfo(outcome.path).isSymLink() || QFileInfo::exists(outcome.path))
        QFile::remove(outcome.path);

    // The link's own server first, then the same object at the storage's other servers. Only
    // values from here on: the cache may be gone when a download ends.
    QList<QUrl> candidates { QUrl(link) };
    if (others_)
        candidates += others_(QUrl(link));
    const LinkCheck accepts = accepts_;
    const Limits limits = limits_;
    bool answered = false;
    for (const QUrl &candidate : std::as_const(candidates)) {
        auto fetching = download(candidate, outcome.path, accepts, limits);
        const Fetch fetched = co_await fetching;
        if (fetched.failure.isEmpty()) {
            outcome.cached = true;
            co_return outcome;
        }
        logFailure(fetched.failure);
        answered = answered || fetched.answered;
        if (fetched.offline) {
            outcome.offline = true;
            co_return outcome;
        }
    }
    outcome.unanswered = !answered;
    co_return outcome;
}

} // namespace norvind::app
