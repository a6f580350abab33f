// Object storage of the hosted community (poem recordings): objects kept whole in PostgreSQL, so
// every instance serves every object and a database backup holds them with the documents that name
// them. An object is written in one statement after its whole body arrived, so an interrupted upload
// leaves nothing. Downloads go by a link carrying the object's unguessable token, with byte ranges.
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

    explicit ObjectStore(firebase::postgres::Pool &database)
        : database_(database)
    { }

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
    firebase::postgres::Pool &database_;
};

} // namespace norvind::server
