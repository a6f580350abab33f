// Object uploads, deletions, download links and downloads.
#include "routes.h"

#include "object_store.h"

#include <QSet>
#include <QUrl>

namespace norvind::server {

namespace {

// downloadUrlRoute builds its links on this prefix, and they are answered by downloadRoute.
const QString kDownloadPrefix = QStringLiteral("/v1/storage/download/");

// The type an object is served as: the audio the program plays, as itself; anything else as bytes
// to save, never as a page or a script the server's address would vouch for.
struct ServedType {
    QByteArray type;
    bool attachment = true;
};

ServedType servedType(const QString &stored)
{
    static const QSet<QString> played { QStringLiteral("audio/mpeg"), QStringLiteral("audio/mp3"),
        QStringLiteral("audio/mp4"), QStringLiteral("audio/x-m4a"), QStringLiteral("audio/aac"),
        QStringLiteral("audio/wav"), QStringLiteral("audio/x-wav"), QStringLiteral("audio/wave"),
        QStringLiteral("audio/vnd.wave"), QStringLiteral("audio/ogg"), QStringLiteral("audio/opus"),
        QStringLiteral("audio/flac"), QStringLiteral("audio/x-flac"), QStringLiteral("audio/webm") };
    // Parameters after ';' are dropped and the case lowered, so "Audio/MPEG; charset=x" becomes
    // "audio/mpeg" and is served inline. Any type not in the set, including an empty one, is
    // served as an octet-stream attachment.
    const QString type = stored.section(QLatin1Char(';'), 0, 0).trimmed().toLower();
    if (played.contains(type))
        return { type.toLatin1(), false };
    return { QByteArrayLiteral("application/octet-stream"), true };
}

} // namespace

QCoro::Task<HttpReply> downloadUrlRoute(Services &s, Call call)
{
    const std::optional<firebase::CallerIdentity> caller = callerOf(s, call);
    // The path is normalised before the token is asked for, so the link names the same path the
    // store checks.
    const QString path = ObjectStore::normalisePath(textField(parseBody(call), "path"));
    auto t = s.objects->downloadToken(caller, path);
    // A refusal by the store propagates as an exception out of the route.
    const QString token = co_await t;
    // Percent-encoding keeps '/', so segments stay apart: "a b/c" becomes "a%20b/c". An empty
    // publicUrl yields a link without scheme or host.
    const QString url = s.publicUrl + kDownloadPrefix
        + QString::fromLatin1(QUrl::toPercentEncoding(path, "/")) + QStringLiteral("?token=") + token;
    co_return json({ { QStringLiteral("url"), url } });
}

QCoro::Task<HttpReply> uploadRoute(Services &s, Call call)
{
    const std::optional<firebase::CallerIdentity> caller = callerOf(s, call);
    // args.value(0) is empty when the route left no segment; the content type is taken as sent in
    // the header.
    auto t = s.objects->put(caller, call.args.value(0), call.request.body,
        QString::fromLatin1(call.request.header("content-type")));
    co_return json(co_await t);
}

QCoro::Task<HttpReply> deleteObjectRoute(Services &s, Call call)
{
    const std::optional<firebase::CallerIdentity> caller = callerOf(s, call);
    auto t = s.objects->remove(caller, call.args.value(0));
    co_await t;
    co_return json({});
}

QCoro::Task<HttpReply> downloadRoute(Services &s, Call call)
{
    // Downloads do not call callerOf: access rests on the token passed to read, and the Range
    // header goes to it unparsed.
    auto t = s.objects->read(call.args.value(0), call.request.query.queryItemValue(QStringLiteral("token")),
        call.request.header("range"));
    ObjectStore::Download download = co_await t;
    HttpReply reply;
    const ServedType served = servedType(download.contentType);
    reply.contentType = served.type;
    // nosniff stops browsers from guessing a type other than the one served.
    reply.headers.append(qMakePair(QByteArray("X-Content-Type-Options"), QByteArray("nosniff")));
    if (served.attachment)
        reply.headers.append(qMakePair(QByteArray("Content-Disposition"), QByteArray("attachment")));
    // The body is streamed from the object's file, with its length given separately.
    reply.stream = std::move(download.file);
    reply.streamLength = download.length;
    reply.headers.append(qMakePair(QByteArray("Accept-Ranges"), QByteArray("bytes")));
    if (download.partial) {
        // The Content-Range end is inclusive: from 100 with length 50 in 1000 bytes gives "bytes
        // 100-149/1000".
        reply.status = 206;
        reply.headers.append({ QByteArray("Content-Range"),
            QStringLiteral("bytes %1-%2/%3")
                .arg(download.from)
                .arg(download.from + download.length - 1)
                .arg(download.size)
                .toLatin1() });
    }
    co_return reply;
}

} // namespace norvind::server
