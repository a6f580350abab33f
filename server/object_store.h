// Object storage of the hosted community (poem recordings): the bytes are files in a folder every
// instance shares, their details (owner, size, type, download token, file name) rows in PostgreSQL.
// Files, because PostgreSQL stores a 5 MB value at a small fraction of the disk's speed (it writes it
// twice, through its log, and copies it several times on the way). An object's file is complete on
// disk before its row names it, and a file is never rewritten (a replacement is a new file), so an
// interrupted upload leaves nothing and a reader never sees half an object. Downloads go by a link
// carrying the object's unguessable token, with byte ranges.
#pragma once

#include <firebase/postgres/postgres_pool.h>

#include <firebase/identity.h>

#include <QJsonObject>
#include <qcoro/qcorotask.h>

#include <optional>

namespace norvind::server {

class ObjectStore {
public:
    static constexpr qint64 kMaxObjectBytes = 10485760;

    // folder: where the objects' files are, the same for every instance of one deployment.
    ObjectStore(firebase::postgres::Pool &database, QString folder)
        : database_(database)
        , folder_(std::move(folder))
    { }

    // Moves the objects stored in database rows by earlier versions into files; instances that do
    // it at once share the work.
    void moveOutOfDatabase(firebase::postgres::Connection &db) const;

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

    struct Download {
        qint64 size = 0; // of the whole object
        QString contentType;
        qint64 from = 0; // the first byte sent
        QByteArray bytes;
        bool partial = false;
    };
    // The bytes of the object when the token is its own ("object-not-found" otherwise). range is
    // an HTTP Range header value (one range of bytes) or empty; "out-of-range" when it cannot be met.
    QCoro::Task<Download> read(QString path, QString token, QByteArray range);

private:
    // Writes bytes to a new file of the folder, flushed to the disk; answers its name.
    QString writeFile(const QByteArray &bytes) const;
    void removeFile(const QString &name) const;
    firebase::postgres::Pool &database_;
    QString folder_;
};

} // namespace norvind::server
