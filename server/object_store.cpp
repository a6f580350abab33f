// Objects in PostgreSQL with their owner, content type and download token.
#include "object_store.h"

#include <firebase/document_codec.h>
#include <firebase/firebase_exception.h>
#include <firebase/jwt.h>

#include <QRandomGenerator>
#include <QRegularExpression>

namespace norvind::server {

using firebase::CallerIdentity;
using firebase::FirebaseException;

namespace {

constexpr qsizetype kMaxObjectPathBytes = 1024;

[[noreturn]] void fail(const char *code, const QString &message)
{
    throw FirebaseException(QString::fromLatin1(code), message);
}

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

QString newToken()
{
    QByteArray random(32, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(random.data()), random.size() / 4);
    return QString::fromLatin1(firebase::jwt::base64UrlEncode(random));
}

// Compares without an early exit, so the time taken says nothing about the stored token.
bool sameToken(const QByteArray &a, const QByteArray &b)
{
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
    if (!m.hasMatch() || (m.captured(1).isEmpty() && m.captured(2).isEmpty()))
        return std::nullopt;
    bool ok = true;
    qint64 first = 0;
    qint64 last = size - 1;
    if (m.captured(1).isEmpty()) {
        const qint64 suffix = m.captured(2).toLongLong(&ok);
        if (!ok || suffix == 0)
            fail("out-of-range", QStringLiteral("The requested range cannot be satisfied."));
        first = qMax<qint64>(0, size - suffix);
    } else {
        first = m.captured(1).toLongLong(&ok);
        if (ok && !m.captured(2).isEmpty())
            last = qMin(last, m.captured(2).toLongLong(&ok));
    }
    if (!ok || first >= size || last < first)
        fail("out-of-range", QStringLiteral("The requested range cannot be satisfied."));
    return std::pair { first, last };
}

} // namespace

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
    for (const QChar c : joined)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            fail("invalid-argument", QStringLiteral("the object path holds a control character"));
    return joined;
}

QCoro::Task<QJsonObject> ObjectStore::put(
    std::optional<CallerIdentity> caller, QString path, QByteArray data, QString contentType)
{
    const CallerIdentity &who = requireCaller(caller);
    const QString key = normalisePath(path);
    if (data.size() > kMaxObjectBytes)
        fail("invalid-argument", QStringLiteral("The object is larger than %1 bytes.").arg(kMaxObjectBytes));
    if (contentType.isEmpty() || contentType.size() > 200)
        contentType = QStringLiteral("application/octet-stream");
    const qint64 size = data.size();
    const QString uid = who.uid;
    const bool admin = who.isAdmin();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // One statement: the row appears whole or not at all; someone else's object is left as it is.
    auto storing = database_.run<qint64>([key, data, contentType, uid, admin, now, size](
                                             firebase::postgres::Connection &db) {
        return db
            .exec("INSERT INTO server_objects(path, data, size, content_type, owner, download_token, "
                  "updated_at) "
                  "VALUES($1, $2, $3, $4, $5, $6, $7) ON CONFLICT(path) DO UPDATE SET data = EXCLUDED.data, "
                  "size = EXCLUDED.size, content_type = EXCLUDED.content_type, updated_at = "
                  "EXCLUDED.updated_at "
                  "WHERE server_objects.owner = $5 OR $8",
                { key, QVariant::fromValue(firebase::postgres::Binary { data }), size, contentType, uid,
                    newToken(), now, admin })
            .affected();
    });
    const qint64 written = co_await storing;
    if (written == 0)
        fail("unauthorized", QStringLiteral("User does not have permission to access %1.").arg(key));
    co_return QJsonObject { { QStringLiteral("path"), key }, { QStringLiteral("size"), size } };
}

QCoro::Task<QString> ObjectStore::downloadToken(std::optional<CallerIdentity> caller, QString path)
{
    requireCaller(caller);
    const QString key = normalisePath(path);
    auto reading = database_.run<std::optional<QString>>(
        [key](firebase::postgres::Connection &db) -> std::optional<QString> {
            const firebase::postgres::Result r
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
    // 1: deleted, 0: missing, -1: someone else's.
    auto deleting = database_.run<int>([key, uid, admin](firebase::postgres::Connection &db) {
        const firebase::postgres::Result r = db.exec(
            "DELETE FROM server_objects WHERE path = $1 AND (owner = $2 OR $3)", { key, uid, admin });
        if (r.affected() > 0)
            return 1;
        return db.exec("SELECT 1 FROM server_objects WHERE path = $1", { key }).rows() ? -1 : 0;
    });
    const int outcome = co_await deleting;
    if (outcome == 0)
        notFound(key);
    if (outcome < 0)
        fail("unauthorized", QStringLiteral("User does not have permission to access %1.").arg(key));
}

QCoro::Task<ObjectStore::Download> ObjectStore::read(QString path, QString token, QByteArray range)
{
    const QString key = normalisePath(path);
    auto reading = database_.run<Download>([key, token, range](firebase::postgres::Connection &db) {
        const firebase::postgres::Result meta = db.exec(
            "SELECT size, content_type, download_token FROM server_objects WHERE path = $1", { key });
        if (meta.rows() == 0 || !sameToken(meta.bytes(0, 2), token.toUtf8()))
            notFound(key);
        Download out;
        out.size = meta.int64(0, 0);
        out.contentType = meta.text(0, 1);
        qint64 first = 0;
        qint64 last = out.size - 1;
        if (!range.isEmpty() && out.size > 0) {
            if (const auto r = parseRange(range, out.size)) {
                first = r->first;
                last = r->second;
                out.partial = true;
            }
        }
        out.from = first;
        if (out.size > 0) {
            // A slice is read chunk by chunk, several times slower than the whole value: only a
            // range asks for one.
            const firebase::postgres::Result body = out.partial
                ? db.exec("SELECT substring(data FROM $2 FOR $3) FROM server_objects WHERE path = $1",
                    { key, first + 1, last - first + 1 }, firebase::postgres::Format::Binary)
                : db.exec("SELECT data FROM server_objects WHERE path = $1", { key },
                    firebase::postgres::Format::Binary);
            if (body.rows() == 0)
                notFound(key);
            out.bytes = body.bytes(0, 0);
        }
        return out;
    });
    co_return co_await reading;
}

} // namespace norvind::server
