// Poem recordings kept in the user's own private cache folder (created 0700, its owner checked, never
// reached through a symbolic link), each under a name made from its link (a SHA-256), never from the
// poem's title: a title cannot lead outside the folder and two poems with one title keep two files.
// Only public https links and the configured storage's own download addresses are fetched; a
// storage link whose server does not serve it is fetched from the storage's other servers. A
// download streams to a temporary file, bounded in size (the submission limit) and in time, and is
// kept only after a whole 2xx answer, so an error page, a cut or an endless download is never played
// from the cache.
#pragma once

#include <QList>
#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>

namespace norvind::app {

// The platform says the device has no connection (an unknown state is not offline).
bool deviceIsOffline();

// How much and how long a download may take.
struct RecordingLimits {
    qint64 maxBytes = qint64(10) * 1024 * 1024; // a submitted recording's limit
    std::chrono::milliseconds stall { 15000 }; // without a byte arriving
    std::chrono::milliseconds total { 120000 };
};

class RecordingCache {
public:
    // Whether a link may be fetched.
    using LinkCheck = std::function<bool(const QUrl &link)>;
    using Limits = RecordingLimits;

    // "recordings" in the user's cache folder.
    static QString defaultFolder();
    // Public https links, and the download addresses of the configured object storage.
    static LinkCheck defaultLinks();
    // The same recording at other servers, tried in turn when a link's own server fails.
    using OtherLinks = std::function<QList<QUrl>(const QUrl &link)>;
    // The configured storage's other servers (FirebaseStorage::otherLinksTo).
    static OtherLinks defaultOtherLinks();
    explicit RecordingCache(QString folder = defaultFolder(), LinkCheck accepts = defaultLinks(),
        Limits limits = {}, OtherLinks others = defaultOtherLinks());

    // Whether the link may be fetched at all, from the cache or played from its source.
    bool accepts(const QString &link) const;
    QString pathFor(const QString &link) const;

    struct Outcome {
        QString path; // the cache file; it exists only when cached is true
        bool cached = false;
        bool offline = false; // the download failed and the device has no connection
        bool unanswered = false; // not cached, and no server answered at any address tried
    };
    // The cache file of the link, downloaded first when it is missing. Nothing for a link that is
    // not accepted.
    QCoro::Task<Outcome> ensure(QString link) const;

private:
    QString folder_;
    LinkCheck accepts_;
    Limits limits_;
    OtherLinks others_;
};

} // namespace norvind::app
