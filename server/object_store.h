// Object storage of the hosted community (poem recordings): the bytes are files in a folder every
// instance shares, their details (owner, size, type, download token, file name) rows in PostgreSQL.
// Files, because PostgreSQL stores a 5 MB value at a small fraction of the disk's speed (it writes it
// twice, through its log, and copies it several times on the way). An object's file is complete on
// disk before its row names it, and a file is never rewritten (a replacement is a new file), so an
// interrupted upload leaves nothing and a reader never sees half an object. Downloads go by a link
// carrying the object's unguessable token, with byte ranges. Files that no row names (left by a
// crash between a file and its row) are swept once they are old.
#pragma once

#include <docstore/postgres/postgres_pool.h>

#include <firebase/identity.h>

#include <QFile>
#include <QJsonObject>
#include <QThreadPool>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

namespace norvind::server {

class ObjectStore {
public:
    static constexpr qint64 kMaxObjectBytes = 10485760;

    // folder: where the objects' files are, the same for every instance of one deployment.
    ObjectStore(docstore::postgres::Pool &database, QString folder);

    // Moves the objects stored in database rows by earlier versions into files; instances that do
    // it at once share the work.
    void moveOutOfDatabase(docstore::postgres::Connection &db) const;

    // A file no row names is removed once it is this old. Its row is written within moments of the
    // file (the bytes have all arrived before the file is made); a day is far longer than that
    // takes, even on a slow shared disk, and than the clocks of machines sharing the folder differ.
    static constexpr std::chrono::hours kStrayFileAge { 24 };
    // Removes the files of the folder that this store could have made (an object's, or one left
    // half-written), that no row names and that are older than kStrayFileAge. At start, with the
    // set-up session; then periodically, the file work off the database sessions.
    void sweep(docstore::postgres::Connection &db) const;
    QCoro::Task<void> sweep();

    // The object path in its stored form (empty segments dropped); throws FirebaseException
    // "invalid-argument" for a path that names no object.
    static QString normalisePath(const QString &path);

    // Stores the bytes under the path for a signed-in caller; replacing an object is its owner's
    // or an administrator's right. Answers {"path", "size"}.
    QCoro::Task<QJsonObject> put(
        std::optional<firebase::CallerIdentity> caller, QString path, QByteArray data, QString contentType);
    // The object's download token (the link's credential); "object-not-found" when missing.
    QCoro::Task<QString> downloadToken(std::optional<firebase::CallerIdentity> caller, QString path);
    QCoro::Task<void> remove(std::optional<firebase::CallerIdentity> caller, QString path);
    // Removes every object the user stored (a deleted account's recordings).
    QCoro::Task<void> removeOwnedBy(QString uid);

    struct Download {
        qint64 size = 0; // of the whole object
        QString contentType;
        qint64 from = 0; // the first byte sent
        qint64 length = 0; // the bytes sent
        bool partial = false;
        // Open at from; none for an empty object. The bytes are read from it as the client takes
        // them, with no database session held.
        std::shared_ptr<QFile> file;
    };
    // The object when the token is its own ("object-not-found" otherwise). range is an HTTP Range
    // header value (one range of bytes) or empty; "out-of-range" when it cannot be met.
    QCoro::Task<Download> read(QString path, QString token, QByteArray range);

private:
    // Writes bytes to a new file of the folder, flushed to the disk; answers its name.
    QString writeFile(const QByteArray &bytes) const;
    void removeFile(const QString &name) const;
    // The sweep's steps: the old files of the store's forms; those no row names; their removal,
    // answering how many went.
    QStringList oldFiles() const;
    static QStringList unnamed(docstore::postgres::Connection &db, const QStringList &files);
    int removeStray(const QStringList &names) const;
    docstore::postgres::Pool &database_;
    QString folder_;
    // File work (writing, flushing, listing): kept off the database sessions, which other requests
    // wait for meanwhile.
    QThreadPool files_;
};

} // namespace norvind::server
