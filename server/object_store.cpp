// Objects as files of a shared folder, their details in PostgreSQL.
#include "object_store.h"

#include "logging.h"

#include <firebase/document_codec.h>
#include <firebase/firebase_exception.h>
#include <firebase/jwt.h>
#include <firebase/pool_task.h>

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <variant>

namespace norvind::server {

using firebase::CallerIdentity;
using firebase::FirebaseException;

namespace {

// Counted in UTF-8 bytes of the normalised path, so "a//b" is measured as "a/b"; 1024 bytes pass,
// 1025 fail.
constexpr qsizetype kMaxObjectPathBytes = 1024;

// Every failure of the store leaves as a FirebaseException carrying a code such as
// "invalid-argument" or "out-of-range" and a message.
[[noreturn]] void fail(const char *code, const QString &message)
{
    throw FirebaseException(QString::fromLatin1(code), message);
}

// With no caller, put, downloadToken and remove throw "unauthenticated" before touching the path,
// the disk or the database.
const CallerIdentity &requireCaller(const std::optional<CallerIdentity> &caller)
{
    if (!caller)
        fail("unauthenticated",
            QStringLiteral("User is not authenticated, please authenticate and try again."));
    return *caller;
}

[[noreturn]] void notFound(const QString &path)
{
    fail("object-not-found", QStringLiteral("No object exists at the desired reference: %1").arg(path));
}

// Compares without an early exit, so the time taken says nothing about the stored token.
bool sameToken(const QByteArray &a, const QByteArray &b)
{
    // Unequal lengths end at once, so only the length, not the content, can show in the timing.
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a.at(i) ^ b.at(i));
    return diff == 0;
}

// The first and last byte of "bytes=a-b", "bytes=a-" or "bytes=-n" within size; none for a value of
// another form (answered whole, as HTTP allows).
std::optional<std::pair<qint64, qint64>> parseRange(const QByteArray &header, qint64 size)
{
    static const QRegularExpression form(QStringLiteral("^bytes=(\\d*)-(\\d*)$"));
    const auto m = form.match(QString::fromLatin1(header).trimmed());
    // Forms such as "bytes=-" or a list "bytes=0-1,5-9" do not match and answer none, so the whole
    // object is sent.
    if (!m.hasMatch() || (m.captured(1).isEmpty() && m.captured(2).isEmpty()))
        return std::nullopt;
    bool ok = true;
    qint64 first = 0;
    qint64 last = size - 1;
    if (m.captured(1).isEmpty()) {
        const qint64 suffix = m.captured(2).toLongLong(&ok);
        // A suffix of 0 asks for no bytes and cannot be met; a suffix past the size is clamped: of
        // 1000 bytes, "bytes=-200" gives 800..999 and "bytes=-2000" gives 0..999.
        if (!ok || suffix == 0)
            fail("out-of-range", QStringLiteral("The requested range cannot be satisfied."));
        first = qMax<qint64>(0, size - suffix);
    } else {
        // An open end keeps last at size - 1 and an end past the object is clamped: of 1000 bytes,
        // "bytes=900-" gives 900..999 and "bytes=0-5000" gives 0..999. A number too long for
        // qint64 leaves ok false.
        first = m.captured(1).toLongLong(&ok);
        if (ok && !m.captured(2).isEmpty())
            last = qMin(last, m.captured(2).toLongLong(&ok));
    }
    // A start at or past the end ("bytes=1000-" of 1000 bytes), an end before the start
    // ("bytes=500-100") or an unreadable number fails.
    if (!ok || first >= size || last < first)
        fail("out-of-range", QStringLiteral("The requested range cannot be satisfied."));
    return std::pair { first, last };
}

// The names this store gives files: an object's, and the one QSaveFile writes it under until it is
// whole (where the file system cannot make a nameless file).
bool isStoreFileName(const QString &name)
{
    // 32 lower-case hex digits are the 16 random bytes writeFile names a file with; only names of
    // these forms are swept, so other files in the folder are never removed.
    static const QRegularExpression form(QStringLiteral("^[0-9a-f]{32}(\\.[A-Za-z0-9]{6})?$"));
    return form.match(name).hasMatch();
}

} // namespace

ObjectStore::ObjectStore(docstore::postgres::Pool &database, QString folder)
    : database_(database)
    , folder_(std::move(folder))
{
    files_.setMaxThreadCount(4); // uploads flush side by side, as many as the database sessions
}

// "/poems//a.m4a/" splits into "", "poems", "", "a.m4a", "" and joins as "poems/a.m4a"; "///"
// joins as "" and is refused. The checks run on the joined form, the key rows are stored and
// looked up by.
QString ObjectStore::normalisePath(const QString &path)
{
    QStringList segments;
    for (const QString &segment : path.split(QLatin1Char('/')))
        if (!segment.isEmpty())
            segments.append(segment);
    const QString joined = segments.join(QLatin1Char('/'));
    if (joined.isEmpty())
        fail("invalid-argument", QStringLiteral("the object path is empty"));
    if (joined.toUtf8().size() > kMaxObjectPathBytes)
        fail("invalid-argument",
            QStringLiteral("the object path is longer than %1 bytes").arg(kMaxObjectPathBytes));
    if (!firebase::codec::isValidText(joined))
        fail("invalid-argument", QStringLiteral("the object path is not valid text"));
    // Characters below 0x20 and DEL are refused, tabs and line breaks included.
    for (const QChar c : joined)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            fail("invalid-argument", QStringLiteral("the object path holds a control character"));
    return joined;
}

QString ObjectStore::writeFile(const QByteArray &bytes) const
{
    // Each file gets a fresh name, so no existing file is opened for writing and a reader holding
    // an old file keeps its bytes.
    const QString name = QString::fromLatin1(firebase::jwt::randomBytes(16).toHex());
    // Written aside and renamed when whole and on the disk.
    QSaveFile file(QDir(folder_).filePath(name));
    // A short write or a failed commit throws "internal" with the device's error text; no name is
    // returned, so no row will name the file.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw FirebaseException(QStringLiteral("internal"),
            QStringLiteral("cannot write an object file in %1: %2").arg(folder_, file.errorString()));
    return name;
}

void ObjectStore::removeFile(const QString &name) const
{
    // An empty name stands for no file (a new object in put) and is skipped. A failed removal only
    // warns; the row is already gone, and the sweep takes the file once it is old.
    if (!name.isEmpty() && !QFile::remove(QDir(folder_).filePath(name)))
        qCWarning(lcServer).noquote() << "cannot remove the object file" << name;
}

// Steps in order: caller, path and size checks; the file written on files_; then one transaction
// finding or making the row. The new file is removed on every path where no row ends up naming it,
// and the replaced file only after its row has moved on.
QCoro::Task<QJsonObject> ObjectStore::put(
    std::optional<CallerIdentity> caller, QString path, QByteArray data, QString contentType)
{
    const CallerIdentity &who = requireCaller(caller);
    const QString key = normalisePath(path);
    if (data.size() > kMaxObjectBytes)
        fail("invalid-argument", QStringLiteral("The object is larger than %1 bytes.").arg(kMaxObjectBytes));
    // An empty type or one over 200 characters is stored as application/octet-stream rather than
    // refused.
    if (contentType.isEmpty() || contentType.size() > 200)
        contentType = QStringLiteral("application/octet-stream");
    const qint64 size = data.size();
    const QString uid = who.uid;
    const bool admin = who.isAdmin();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // The file first, then the row that names it: a failure in between leaves the object as it was.
    auto writing = firebase::runOn(files_, [this, data] { return writeFile(data); });
    const QString file = co_await writing;
    // Answers the replaced object's file (empty when there was none), or none when the object is
    // someone else's.
    auto storing = database_.run<std::optional<QString>>(
        [key, file, contentType, uid, admin, now, size](
            docstore::postgres::Connection &db) -> std::optional<QString> {
            // FOR UPDATE locks an existing row, so two uploads to one path take turns and the
            // later one replaces the earlier's file.
            return db.transaction([&]() -> std::optional<QString> {
                // A row made meanwhile by another upload of the path is found by the next look.
                for (;;) {
                    const docstore::postgres::Result current = db.exec(
                        "SELECT owner, file FROM server_objects WHERE path = $1 FOR UPDATE", { key });
                    if (current.rows() > 0) {
                        // Another user's object is left alone; nullopt makes put remove the new
                        // file and throw "unauthorized".
                        if (current.text(0, 0) != uid && !admin)
                            return std::nullopt;
                        // Owner and download token stay as they were: an administrator's upload
                        // keeps the object its owner's, and links already handed out keep working.
                        // data = NULL drops bytes kept in the row.
                        db.exec("UPDATE server_objects SET file = $2, data = NULL, size = $3, "
                                "content_type = $4, updated_at = $5 WHERE path = $1",
                            { key, file, size, contentType, now });
                        return current.text(0, 1);
                    }
                    // ON CONFLICT DO NOTHING affects no row when a concurrent upload inserted the
                    // path first; the loop then locks and judges that row. A new object gets the
                    // caller as owner and a fresh random download token.
                    if (db.exec("INSERT INTO server_objects(path, file, size, content_type, owner, "
                                "download_token, updated_at) VALUES($1, $2, $3, $4, $5, $6, $7) "
                                "ON CONFLICT(path) DO NOTHING",
                              { key, file, size, contentType, uid, firebase::jwt::randomToken(), now })
                            .affected()
                        > 0)
                        return QString();
                }
            });
        });
    std::optional<QString> replaced;
    try {
        // If the database work throws, the new file is removed at once rather than left for the
        // sweep, and the error goes on unchanged.
        replaced = co_await storing;
    } catch (...) {
        removeFile(file);
        throw;
    }
    if (!replaced) {
        removeFile(file);
        fail("unauthorized", QStringLiteral("User does not have permission to access %1.").arg(key));
    }
    // Downloads that opened the old file still read it whole.
    removeFile(*replaced);
    // The answer carries the normalised key, which may differ from the path given.
    co_return QJsonObject { { QStringLiteral("path"), key }, { QStringLiteral("size"), size } };
}

// A signed-in caller is required; a path with no row throws "object-not-found".
QCoro::Task<QString> ObjectStore::downloadToken(std::optional<CallerIdentity> caller, QString path)
{
    requireCaller(caller);
    const QString key = normalisePath(path);
    auto reading = database_.run<std::optional<QString>>(
        [key](docstore::postgres::Connection &db) -> std::optional<QString> {
            const docstore::postgres::Result r
                = db.exec("SELECT download_token FROM server_objects WHERE path = $1", { key });
            return r.rows() ? std::optional(r.text(0, 0)) : std::nullopt;
        });
    const std::optional<QString> token = co_await reading;
    if (!token)
        notFound(key);
    co_return *token;
}

QCoro::Task<void> ObjectStore::remove(std::optional<CallerIdentity> caller, QString path)
{
    const CallerIdentity &who = requireCaller(caller);
    const QString key = normalisePath(path);
    const QString uid = who.uid;
    const bool admin = who.isAdmin();
    // The deleted object's file, or 0: missing, -1: someone else's.
    auto deleting = database_.run<std::variant<QString, int>>(
        [key, uid, admin](docstore::postgres::Connection &db) -> std::variant<QString, int> {
            // One statement deletes only when the caller owns the row or $3 (administrator) is
            // true, and returns the file name so the file goes after its row.
            const docstore::postgres::Result r
                = db.exec("DELETE FROM server_objects WHERE path = $1 AND (owner = $2 OR $3) RETURNING file",
                    { key, uid, admin });
            if (r.rows() > 0)
                return r.text(0, 0);
            // When nothing was deleted, a second look tells a missing path (0, "object-not-found")
            // from another user's object (-1, "unauthorized").
            return db.exec("SELECT 1 FROM server_objects WHERE path = $1", { key }).rows() ? -1 : 0;
        });
    const std::variant<QString, int> outcome = co_await deleting;
    if (const int *missing = std::get_if<int>(&outcome)) {
        if (*missing == 0)
            notFound(key);
        fail("unauthorized", QStringLiteral("User does not have permission to access %1.").arg(key));
    }
    removeFile(std::get<QString>(outcome));
}

// Every row of the uid goes in one statement and the files follow; a failed file removal is only
// warned about.
QCoro::Task<void> ObjectStore::removeOwnedBy(QString uid)
{
    auto deleting = database_.run<QStringList>([uid](docstore::postgres::Connection &db) {
        const docstore::postgres::Result r
            = db.exec("DELETE FROM server_objects WHERE owner = $1 RETURNING file", { uid });
        QStringList files;
        for (int i = 0; i < r.rows(); ++i)
            files.append(r.text(i, 0));
        return files;
    });
    const QStringList files = co_await deleting;
    for (const QString &file : files)
        removeFile(file);
}

QCoro::Task<ObjectStore::Download> ObjectStore::read(QString path, QString token, QByteArray range)
{
    const QString key = normalisePath(path);
    struct Row {
        Download details;
        QString file;
    };
    // A file gone between its row's reading and its opening was replaced meanwhile: the row is read
    // again.
    for (int attempt = 1;; ++attempt) {
        // A missing row and a wrong token throw the same "object-not-found", so a wrong token does
        // not show whether the path exists. The range is applied only to a non-empty object.
        auto reading = database_.run<Row>([key, token, range](docstore::postgres::Connection &db) {
            const docstore::postgres::Result meta = db.exec(
                "SELECT size, content_type, download_token, file FROM server_objects WHERE path = $1",
                { key });
            if (meta.rows() == 0 || !sameToken(meta.bytes(0, 2), token.toUtf8()))
                notFound(key);
            Row row;
            Download &out = row.details;
            out.size = meta.int64(0, 0);
            out.contentType = meta.text(0, 1);
            qint64 last = out.size - 1;
            if (!range.isEmpty() && out.size > 0) {
                if (const auto r = parseRange(range, out.size)) {
                    out.from = r->first;
                    last = r->second;
                    out.partial = true;
                }
            }
            // Of 1000 bytes, "bytes=-200" gives from 800, last 999, length 200; with no usable
            // range, from 0, last 999, length 1000.
            out.length = last - out.from + 1;
            row.file = meta.text(0, 3);
            return row;
        });
        Row row = co_await reading;
        Download &out = row.details;
        // An empty object is answered without opening a file, whatever the range.
        if (out.size == 0)
            co_return out;
        auto file = std::make_shared<QFile>(QDir(folder_).filePath(row.file));
        // A replacement removes the old file after the new row commits, so a row read just before
        // may name a file already gone; reading again finds the new name. A third failure in a row
        // throws "internal".
        if (!file->open(QIODevice::ReadOnly)) {
            if (attempt < 3)
                continue;
            fail("internal", QStringLiteral("the object file of %1 is missing").arg(key));
        }
        // The file must hold every byte to be sent; the seek leaves it at from for the reads that
        // follow.
        if (file->size() < out.from + out.length || !file->seek(out.from))
            fail("internal", QStringLiteral("the object file of %1 is short").arg(key));
        out.file = std::move(file);
        co_return out;
    }
}

QStringList ObjectStore::oldFiles() const
{
    // A file is old when last modified more than kStrayFileAge (24 hours) before now.
    const QDateTime before
        = QDateTime::currentDateTimeUtc().addSecs(-std::chrono::seconds(kStrayFileAge).count());
    QStringList out;
    // Regular files only (the listing leaves out links): nothing outside the folder is looked at.
    const QFileInfoList entries = QDir(folder_).entryInfoList(QDir::Files | QDir::NoSymLinks, QDir::NoSort);
    for (const QFileInfo &entry : entries)
        if (isStoreFileName(entry.fileName()) && entry.lastModified() < before)
            out.append(entry.fileName());
    return out;
}

// All names go in one query: joined with spaces, split back by string_to_array, each kept only
// when no row's file equals it. An empty list makes no query.
QStringList ObjectStore::unnamed(docstore::postgres::Connection &db, const QStringList &files)
{
    if (files.isEmpty())
        return {};
    // The store's names hold no space.
    const docstore::postgres::Result r
        = db.exec("SELECT f FROM unnest(string_to_array($1, ' ')) AS f "
                  "WHERE NOT EXISTS (SELECT 1 FROM server_objects WHERE file = f)",
            { files.join(QLatin1Char(' ')) });
    QStringList out;
    for (int i = 0; i < r.rows(); ++i)
        out.append(r.text(i, 0));
    return out;
}

int ObjectStore::removeStray(const QStringList &names) const
{
    int removed = 0;
    int kept = 0;
    for (const QString &name : names) {
        const QString file = QDir(folder_).filePath(name);
        // A name that fails to remove and no longer exists counts as neither removed nor kept.
        if (QFile::remove(file))
            ++removed;
        else if (QFileInfo::exists(file)) // else another instance removed it first
            ++kept;
    }
    if (removed > 0)
        qCInfo(lcServer) << "removed" << removed << "object files that no object names";
    if (kept > 0)
        qCWarning(lcServer) << "cannot remove" << kept << "object files that no object names";
    return removed;
}

// The start-up form: all three steps run in turn on the calling thread, the given session held
// while the folder is listed and files removed.
void ObjectStore::sweep(docstore::postgres::Connection &db) const
{
    removeStray(unnamed(db, oldFiles()));
}

// A database session is held only for the name check; listing and removal run on files_, and an
// empty listing makes no query. Any std::exception is logged and swallowed, leaving the files for
// the next sweep.
QCoro::Task<void> ObjectStore::sweep()
{
    try {
        auto listing = firebase::runOn(files_, [this] { return oldFiles(); });
        const QStringList old = co_await listing;
        if (old.isEmpty())
            co_return;
        auto checking = database_.run<QStringList>(
            [old](docstore::postgres::Connection &db) { return unnamed(db, old); });
        const QStringList stray = co_await checking;
        auto removing = firebase::runOn(files_, [this, stray] { return removeStray(stray); });
        co_await removing;
    } catch (const std::exception &e) {
        qCWarning(lcServer).noquote() << "the object files cannot be swept now:" << e.what();
    }
}

// Each pass moves one row still holding its bytes (file IS NULL) in its own transaction; SKIP
// LOCKED lets instances doing this at once take different rows instead of waiting. The file is
// written before the row names it and removed if the update throws; the loop ends when no unlocked
// row is left.
void ObjectStore::moveOutOfDatabase(docstore::postgres::Connection &db) const
{
    for (;;) {
        const QString file = db.transaction([&]() -> QString {
            // Binary format: the path arrives as UTF-8 bytes and is converted, the data as raw
            // bytes.
            const docstore::postgres::Result row
                = db.exec("SELECT path, data FROM server_objects WHERE file IS NULL LIMIT 1 FOR UPDATE "
                          "SKIP LOCKED",
                    {}, docstore::postgres::Format::Binary);
            if (row.rows() == 0)
                return {};
            const QString name = writeFile(row.bytes(0, 1));
            try {
                db.exec("UPDATE server_objects SET file = $2, data = NULL WHERE path = $1",
                    { QString::fromUtf8(row.bytes(0, 0)), name });
            } catch (...) {
                removeFile(name);
                throw;
            }
            return name;
        });
        if (file.isEmpty())
            return;
    }
}

} // namespace norvind::server
