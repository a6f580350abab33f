// Poem recordings kept in a private folder of the temporary folder, each under a name made from its
// link (a SHA-256), never from the poem's title: a title cannot lead outside the folder and two poems
// with one title keep two files. A download is kept only after a 2xx answer and is written whole or
// not at all, so an error page or a cut download is never played from the cache.
#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

namespace norvind::app {

// The platform says the device has no connection (an unknown state is not offline).
bool deviceIsOffline();

class RecordingCache {
public:
    // The temporary folder's "norvind-recordings".
    static QString defaultFolder();
    explicit RecordingCache(QString folder = defaultFolder());

    QString pathFor(const QString &link) const;

    struct Outcome {
        QString path; // the cache file; it exists only when cached is true
        bool cached = false;
        bool offline = false; // the download failed and the device has no connection
    };
    // The cache file of the link, downloaded first when it is missing.
    QCoro::Task<Outcome> ensure(QString link) const;

private:
    QString folder_;
};

} // namespace norvind::app
