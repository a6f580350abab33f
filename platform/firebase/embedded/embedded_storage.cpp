// The embedded object storage: a bucket is a folder; each object a file, written beside its place
// and renamed over it, on the bucket's worker thread.
#include "firebase/embedded/embedded_storage.h"

#include "firebase/worker_thread.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QStringList>

#include <memory>
#include <optional>

namespace norvind::firebase {

namespace {

constexpr qsizetype kMaxObjectPathBytes = 1024;
constexpr qsizetype kMaxFileNameBytes = 200;

[[noreturn]] void invalid(const QString &message)
{
    throw FirebaseException(QStringLiteral("invalid-argument"), message);
}

bool needsEncoding(QChar c, bool first)
{
    const char16_t u = c.unicode();
    if (u < 0x20 || u == 0x7F || (u >= 0xD800 && u <= 0xDFFF))
        return true;
    switch (u) {
    case u'%':
    case u'\\':
    case u':':
    case u'*':
    case u'?':
    case u'"':
    case u'<':
    case u'>':
    case u'|':
    // Marks the digest of a shortened long name: typed, it is encoded, so no typed name can take
    // the file of a shortened one.
    case u'~':
        return true;
    case u'.':
        return first; // no segment may become "." or ".." or a hidden file
    default:
        return false;
    }
}

// One object path segment as a file name that stays a plain name inside its folder.
QString fileNameFor(const QString &segment)
{
    QString name;
    for (qsizetype i = 0; i < segment.size(); ++i) {
        const QChar c = segment.at(i);
        if (needsEncoding(c, i == 0))
            name += QStringLiteral("%%1")
                        .arg(c.unicode(), c.unicode() > 0xFF ? 4 : 2, 16, QLatin1Char('0'))
                        .toUpper();
        else
            name += c;
    }
    if (name.toUtf8().size() > kMaxFileNameBytes) {
        // Long names keep a readable start and a digest that keeps them apart.
        const QByteArray digest
            = QCryptographicHash::hash(segment.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
        QString head = name.left(60);
        while (head.toUtf8().size() > 150)
            head.chop(1);
        name = head + QLatin1Char('~') + QString::fromLatin1(digest);
    }
    return name;
}

// The segment a file name was made from, when the name is one fileNameFor makes (a shortened long
// name is not: its digest cannot be undone). Only characters that need encoding are escaped, and the
// only ones above 0xFF among them are surrogates, so each escape has one reading.
std::optional<QString> segmentFor(const QString &name)
{
    QString out;
    for (qsizetype i = 0; i < name.size();) {
        if (name.at(i) != QLatin1Char('%')) {
            out += name.at(i++);
            continue;
        }
        bool decoded = false;
        for (const int digits : { 4, 2 }) {
            const QString hex = name.mid(i + 1, digits);
            bool ok = false;
            const uint code = hex.toUInt(&ok, 16);
            const QChar c(char16_t(code & 0xFFFF));
            if (ok && hex.size() == digits && (digits == 4) == (code > 0xFF)
                && needsEncoding(c, out.isEmpty())) {
                out += c;
                i += 1 + digits;
                decoded = true;
                break;
            }
        }
        if (!decoded)
            return std::nullopt;
    }
    return fileNameFor(out) == name ? std::optional(out) : std::nullopt;
}

class FolderBucket;
QCoro::Task<TaskSnapshot> upload(
    std::shared_ptr<FolderBucket> backend, QString objectPath, QString localFile);
QCoro::Task<QUrl> downloadAddress(std::shared_ptr<FolderBucket> backend, QString objectPath);
QCoro::Task<> removeObject(std::shared_ptr<FolderBucket> backend, QString objectPath);

class FolderBucket final : public StorageBackend, public std::enable_shared_from_this<FolderBucket> {
public:
    explicit FolderBucket(const QString &root)
        : root_(QDir(root).absolutePath())
        , worker_(QStringLiteral("object storage"))
    { }
    ~FolderBucket() override { worker_.shutdown(); }

    QCoro::Task<TaskSnapshot> putFile(QString objectPath, QString localFile) override
    {
        return upload(shared_from_this(), std::move(objectPath), std::move(localFile));
    }
    QCoro::Task<QUrl> downloadUrl(QString objectPath) override
    {
        return downloadAddress(shared_from_this(), std::move(objectPath));
    }
    QCoro::Task<> remove(QString objectPath) override
    {
        return removeObject(shared_from_this(), std::move(objectPath));
    }

    // The file that holds an object; throws "invalid-argument" for a path that names no object.
    QString fileFor(const QString &objectPath) const
    {
        const QStringList segments = objectPath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        if (segments.isEmpty())
            invalid(QStringLiteral("the object path is empty"));
        if (objectPath.toUtf8().size() > kMaxObjectPathBytes)
            invalid(QStringLiteral("the object path is longer than %1 bytes").arg(kMaxObjectPathBytes));
        QString file = root_;
        for (const QString &segment : segments)
            file += QLatin1Char('/') + fileNameFor(segment);
        // Defence in depth: the encoded path must still lie inside the root.
        if (!QDir::cleanPath(file).startsWith(root_ + QLatin1Char('/')))
            invalid(QStringLiteral("the object path leaves the bucket"));
        return file;
    }

    // The object path of a file of the bucket; none for a file elsewhere or named otherwise.
    std::optional<QString> objectForFile(const QString &file) const override
    {
        if (QDir::cleanPath(file) != file || !file.startsWith(root_ + QLatin1Char('/')))
            return std::nullopt;
        QStringList segments;
        for (const QString &name : file.mid(root_.size() + 1).split(QLatin1Char('/'))) {
            const std::optional<QString> segment = segmentFor(name);
            if (!segment || segment->isEmpty() || segment->contains(QLatin1Char('/')))
                return std::nullopt;
            segments.append(*segment);
        }
        const QString path = segments.join(QLatin1Char('/'));
        try {
            if (fileFor(path) != file)
                return std::nullopt;
        } catch (const FirebaseException &) {
            return std::nullopt;
        }
        return path;
    }

    WorkerThread *worker() { return &worker_; }
    QString root() const { return root_; }

private:
    QString root_;
    WorkerThread worker_;
};

std::shared_ptr<FolderBucket> openBackend(const QString &folder)
{
    static QHash<QString, std::weak_ptr<FolderBucket>> open;
    const QString key = QDir(folder).absolutePath();
    if (auto existing = open.value(key).lock())
        return existing;
    auto backend = std::make_shared<FolderBucket>(key);
    open.insert(key, backend);
    return backend;
}

QCoro::Task<TaskSnapshot> upload(std::shared_ptr<FolderBucket> backend, QString objectPath, QString localFile)
{
    const QString target = backend->fileFor(objectPath);
    JobAwaiter<TaskSnapshot> job(backend->worker(), [target, objectPath, localFile] {
        TaskSnapshot snapshot;
        snapshot.fullPath = objectPath;
        snapshot.state = TaskState::Error;
        QFile source(localFile);
        if (!source.open(QIODevice::ReadOnly))
            return snapshot;
        snapshot.totalBytes = source.size();
        if (!QDir().mkpath(QFileInfo(target).absolutePath()))
            return snapshot;
        // Written beside the target and renamed over it: a reader never sees half an object.
        QSaveFile out(target);
        if (!out.open(QIODevice::WriteOnly))
            return snapshot;
        char buffer[64 * 1024];
        for (;;) {
            const qint64 n = source.read(buffer, sizeof buffer);
            if (n < 0)
                return snapshot;
            if (n == 0)
                break;
            if (out.write(buffer, n) != n)
                return snapshot;
            snapshot.bytesTransferred += n;
        }
        if (!out.commit())
            return snapshot;
        snapshot.state = TaskState::Success;
        return snapshot;
    });
    co_return co_await job;
}

QCoro::Task<QUrl> downloadAddress(std::shared_ptr<FolderBucket> backend, QString objectPath)
{
    const QString target = backend->fileFor(objectPath);
    JobAwaiter<bool> job(backend->worker(), [target] { return QFileInfo(target).isFile(); });
    const bool exists = co_await job;
    if (!exists)
        throw FirebaseException(
            QStringLiteral("object-not-found"), QStringLiteral("No object exists at the desired reference."));
    co_return QUrl::fromLocalFile(target);
}

QCoro::Task<> removeObject(std::shared_ptr<FolderBucket> backend, QString objectPath)
{
    const QString target = backend->fileFor(objectPath);
    JobAwaiter<bool> job(
        backend->worker(), [target] { return QFileInfo(target).isFile() && QFile::remove(target); });
    const bool removed = co_await job;
    if (!removed)
        throw FirebaseException(
            QStringLiteral("object-not-found"), QStringLiteral("No object exists at the desired reference."));
}

} // namespace

std::shared_ptr<StorageBackend> EmbeddedStorage::open(const QString &folder)
{
    return openBackend(folder);
}

void EmbeddedStorage::install()
{
    FirebaseStorage::setEmbeddedOpener(
        [](const QString &folder) -> std::shared_ptr<StorageBackend> { return open(folder); });
}

} // namespace norvind::firebase
