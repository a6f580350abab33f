// The recording cache: names from the link inside its own private folder, only accepted links
// fetched, and only whole, bounded, timely 2xx downloads kept, against HTTP servers on loopback.
#include "poems/player/recording_cache.h"

#include "support/http_stub.h"
#include "support/wait_task.h"

#include <firebase/storage.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace norvind;
using app::RecordingCache;
using testing::HttpStub;
using testing::wait;

// Each test builds its own RecordingCache over a folder inside dir_, so the user's real cache is
// never touched. init empties that folder before every test function and every data row.
class RecordingCacheTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // The cache folder is a child of the temporary directory that does not exist yet. Tests can
    // then check that the cache creates it, or plant a link or a foreign folder under its name
    // first.
    QString folder() const { return dir_.filePath(QStringLiteral("recordings")); }
    // A cache that takes the stub for the configured storage.
    static RecordingCache cacheOf(
        const QString &folder, const HttpStub &server, RecordingCache::Limits limits = {})
    {
        // The predicate captures server by reference, so the returned cache must not outlive the
        // stub. Every caller keeps both in the same scope. Leaving limits out gives the cache its
        // default Limits.
        return RecordingCache(
            folder, [&server](const QUrl &link) { return server.serves(link); }, limits);
    }

private Q_SLOTS:
    // The whole folder is removed, not only its files, so each test starts with no folder at all.
    // The permission and planted-folder tests depend on this.
    void init() { QDir(folder()).removeRecursively(); }

    void namesStayInTheFolder_data()
    {
        QTest::addColumn<QString>("link");
        // The rows cover each way a link could leave the folder: a parent step, a separator or an
        // absolute path. They also include a full web address with a query and non-Latin text.
        QTest::newRow("parent folder") << "../x";
        QTest::newRow("sub-folder") << "a/b";
        QTest::newRow("absolute") << "/etc/passwd";
        QTest::newRow("web address") << "https://example.org/poems/Дош?alt=media";
    }

    void namesStayInTheFolder()
    {
        QFETCH(QString, link);
        RecordingCache cache(folder());
        // pathFor only names the file and fetches nothing. Three rules follow. The file's
        // directory is exactly the cache folder. The name has no dot, so no extension or
        // hidden-file form is taken from the link. Adding one character to the link gives a
        // different name, so links that are nearly the same do not share a file.
        const QString path = cache.pathFor(link);
        QCOMPARE(QFileInfo(path).absolutePath(), QDir(folder()).absolutePath());
        QVERIFY(!QFileInfo(path).fileName().contains(QLatin1Char('.')));
        QVERIFY(path != cache.pathFor(link + QLatin1Char('2')));
    }

    void keepsOnlyWholeSuccessfulDownloads_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("cached");
        QTest::newRow("ok") << 200 << true;
        QTest::newRow("not found") << 404 << false;
        QTest::newRow("server error") << 500 << false;
    }

    void keepsOnlyWholeSuccessfulDownloads()
    {
        QFETCH(int, status);
        QFETCH(bool, cached);
        HttpStub server;
        // The stub answers every request with this status and body, whatever the path.
        server.reply(status, QByteArray("RIFF-audio"));
        const RecordingCache cache = cacheOf(folder(), server);
        const QString link = server.origin().toString() + QStringLiteral("/a.wav");
        // ensure returns a task; wait yields its Outcome once the download has either been kept or
        // dropped.
        const RecordingCache::Outcome outcome = wait(cache.ensure(link));
        QCOMPARE(outcome.cached, cached);
        // For a 404 or 500 the outcome still carries the path the file would have had, and no file
        // may exist there.
        QCOMPARE(QFile::exists(outcome.path), cached);
        // Any reply, even an error status, means the server was reached, so offline stays false in
        // every row.
        QVERIFY(!outcome.offline);
        if (cached) {
            QFile file(outcome.path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), QByteArray("RIFF-audio"));
            // Later plays read the file without a request.
            QVERIFY(wait(cache.ensure(link)).cached);
            // Exactly one request across both calls shows that the second ensure was served from
            // the kept file.
            QCOMPARE(server.requests().size(), 1);
        }
    }

    void cutDownloadIsNotKept()
    {
        // Promises 1000 bytes, sends 10, hangs up.
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        // The server answers the first readable chunk with a header declaring 1000 bytes, sends
        // only ten and closes. The client therefore sees the body end early.
        connect(&server, &QTcpServer::newConnection, &server, [&server] {
            QTcpSocket *socket = server.nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                socket->readAll();
                socket->write(
                    "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nContent-Type: audio/wav\r\n\r\n0123456789");
                socket->flush();
                socket->disconnectFromHost();
            });
        });
        // This predicate accepts every link, so only the completeness of the download decides
        // whether it is kept.
        const RecordingCache cache(folder(), [](const QUrl &) { return true; });
        const QString link = QStringLiteral("http://127.0.0.1:%1/cut.wav").arg(server.serverPort());
        const RecordingCache::Outcome outcome = wait(cache.ensure(link));
        QVERIFY(!outcome.cached);
        QVERIFY(!QFile::exists(outcome.path));
        // The whole folder listing must be empty, which also catches a partial file left behind
        // under another name.
        QVERIFY(QDir(folder()).entryList(QDir::Files).isEmpty());
    }

    // The folder is created by the first kept download. Its mode must then give group and others
    // no read, write or execute bit.
    void folderIsPrivate()
    {
        HttpStub server;
        server.reply(200, "x");
        const RecordingCache cache = cacheOf(folder(), server);
        QVERIFY(wait(cache.ensure(server.origin().toString() + QStringLiteral("/b"))).cached);
        const QFile::Permissions p = QFileInfo(folder()).permissions();
        QVERIFY(!(p
            & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup
                | QFile::ExeOther)));
    }

    void defaultFolderIsTheUsersCache()
    {
        // The parent of defaultFolder must be the platform's writable cache location, so
        // recordings sit in a subfolder of the user's cache.
        QCOMPARE(QFileInfo(RecordingCache::defaultFolder()).absolutePath(),
            QFileInfo(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).absoluteFilePath());
    }

    // Only public https links and the storage's own addresses are fetched; nothing else is even asked.
    void linksThatAreNotAcceptedAreNotFetched_data()
    {
        QTest::addColumn<QString>("link");
        // The rows cover schemes that are not fetched, plain http to any host, https to loopback
        // names and private addresses, and https carrying credentials.
        QTest::newRow("a local file") << "file:///etc/passwd";
        QTest::newRow("data") << "data:audio/wav;base64,UklGRg==";
        QTest::newRow("http elsewhere") << "http://example.org/a.wav";
        QTest::newRow("https on loopback") << "https://127.0.0.1/a.wav";
        QTest::newRow("https on localhost") << "https://localhost/a.wav";
        QTest::newRow("https on a private network") << "https://192.168.1.4/a.wav";
        QTest::newRow("https with a password") << "https://u:p@example.org/a.wav";
        QTest::newRow("ftp") << "ftp://example.org/a.wav";
    }
    void linksThatAreNotAcceptedAreNotFetched()
    {
        QFETCH(QString, link);
        HttpStub server;
        server.reply(200, "x");
        // This constructor takes no predicate, so only the cache's built-in rules decide. The stub
        // runs, but none of the links point at it.
        const RecordingCache cache(folder());
        QVERIFY(!cache.accepts(link));
        const RecordingCache::Outcome outcome = wait(cache.ensure(link));
        QVERIFY(!outcome.cached);
        QVERIFY(!QFile::exists(outcome.path));
        // The same cache still accepts a public https storage address, so the refusals above come
        // from the rules and not from refusing everything.
        QVERIFY(cache.accepts(QStringLiteral("https://firebasestorage.googleapis.com/v0/b/x/o/poems%2Fa")));
    }

    void storageAddressesAreTheOnlyLocalOnes()
    {
        QTemporaryDir bucket;
        // The embedded storage keeps its objects under the temporary bucket folder. The upload
        // must succeed before its download URL can be asked for.
        const firebase::FirebaseStorage storage = firebase::FirebaseStorage::openEmbedded(bucket.path());
        QFile source(dir_.filePath(QStringLiteral("source.wav")));
        QVERIFY(source.open(QIODevice::WriteOnly));
        source.write("RIFF-local");
        source.close();
        const firebase::StorageReference object = storage.ref(QStringLiteral("poems/a1b2"));
        QCOMPARE(wait(object.putFile(source.fileName())).state, firebase::TaskState::Success);
        const QUrl own = wait(object.getDownloadURL());
        // The predicate holds a copy of storage and accepts only links the storage recognises as
        // its own download URLs.
        const RecordingCache cache(
            folder(), [storage](const QUrl &link) { return storage.isDownloadUrl(link); });
        // The storage's own URL is fetched and kept even though it is not a public https link.
        QVERIFY(wait(cache.ensure(own.toString())).cached);
        QCOMPARE(storage.refFromURL(own).fullPath(), QStringLiteral("poems/a1b2"));
        // Three near misses are refused: the source file itself, a path that climbs out of the
        // bucket with "..", and the real URL with an extra query item.
        for (const QUrl &other : { QUrl::fromLocalFile(source.fileName()),
                 QUrl::fromLocalFile(bucket.path() + QStringLiteral("/poems/../../source.wav")),
                 QUrl(own.toString() + QStringLiteral("?x=1")) })
            QVERIFY2(!cache.accepts(other.toString()), qPrintable(other.toString()));
    }

    void hugeAnswerIsNotKept_data()
    {
        QTest::addColumn<bool>("announced"); // the length is in the header, or only known at the end
        QTest::newRow("announced") << true;
        QTest::newRow("streamed") << false;
    }
    // With maxBytes at 4095, a 4096-byte body is refused whether its length comes in the header or
    // is only known when the connection closes. Raising the limit to exactly 4096 then keeps it,
    // so the bound is inclusive.
    void hugeAnswerIsNotKept()
    {
        QFETCH(bool, announced);
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        connect(&server, &QTcpServer::newConnection, &server, [&server, announced] {
            QTcpSocket *socket = server.nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, socket, [socket, announced] {
                socket->readAll();
                // Without Content-Length, "Connection: close" makes the end of the connection the
                // end of the body.
                socket->write(announced ? "HTTP/1.1 200 OK\r\nContent-Length: 4096\r\n\r\n"
                                        : "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
                socket->write(QByteArray(4096, 'x'));
                socket->flush();
                socket->disconnectFromHost();
            });
        });
        const QString link = QStringLiteral("http://127.0.0.1:%1/big").arg(server.serverPort());
        RecordingCache::Limits limits;
        limits.maxBytes = 4095;
        const auto anyLink = [](const QUrl &) { return true; };
        // A fresh temporary cache is built for each limit and used for this one call only.
        const RecordingCache::Outcome outcome = wait(RecordingCache(folder(), anyLink, limits).ensure(link));
        QVERIFY(!outcome.cached);
        QVERIFY(!QFile::exists(outcome.path));
        // Hidden files are listed too, so a partial download under a dot name would also fail the
        // check.
        QVERIFY(QDir(folder()).entryList(QDir::Files | QDir::Hidden).isEmpty());
        limits.maxBytes = 4096;
        QVERIFY(wait(RecordingCache(folder(), anyLink, limits).ensure(link)).cached);
    }

    void serverThatNeverAnswersTimesOut()
    {
        HttpStub server;
        server.neverAnswer();
        RecordingCache::Limits limits;
        // The server accepts the connection but never replies. A stall of 300 ms against a bound
        // of 10 s shows that the cache's own timeout ends the wait, rather than the request
        // hanging.
        limits.stall = std::chrono::milliseconds(300);
        const RecordingCache cache = cacheOf(folder(), server, limits);
        QElapsedTimer timer;
        timer.start();
        const RecordingCache::Outcome outcome
            = wait(cache.ensure(server.origin().toString() + QStringLiteral("/slow")));
        QVERIFY(!outcome.cached);
        QVERIFY(timer.elapsed() < 10000);
    }

    // The folder is this user's own real folder: a link or another user's folder under its name is
    // not written through.
    void plantedFolderIsRefused_data()
    {
        QTest::addColumn<bool>("symlink");
        QTest::newRow("a symbolic link") << true;
        QTest::newRow("another user's folder") << false;
    }
    void plantedFolderIsRefused()
    {
        QFETCH(bool, symlink);
        const QString elsewhere = dir_.filePath(QStringLiteral("elsewhere"));
        QDir().mkpath(elsewhere);
        // In the symlink row, the folder's name is a link to elsewhere. In the other row it is a
        // real folder given to another owner, which needs root, so that row is skipped otherwise.
        if (symlink) {
            QVERIFY(QFile::link(elsewhere, folder()));
        } else {
            if (::geteuid() != 0)
                QSKIP("giving a folder to another user needs root");
            QVERIFY(QDir().mkpath(folder()));
            // Gives the folder to another user and group; a failed chown fails the test.
            QVERIFY(::chown(QFile::encodeName(folder()).constData(), 65534, 65534) == 0);
        }
        HttpStub server;
        server.reply(200, "x");
        const RecordingCache cache = cacheOf(folder(), server);
        // The download must not be kept, and nothing may appear in the link's target.
        QVERIFY(!wait(cache.ensure(server.origin().toString() + QStringLiteral("/p"))).cached);
        QVERIFY(QDir(elsewhere).isEmpty());
        // QFile::remove deletes the symlink, and removeRecursively deletes the foreign folder.
        // Depending on the row, one of the two finds nothing, and together they leave dir_ clean
        // for later tests.
        QFile::remove(folder());
        QDir(folder()).removeRecursively();
    }

    void cacheFileThatIsALinkIsReplaced()
    {
        HttpStub server;
        server.reply(200, "fresh");
        const RecordingCache cache = cacheOf(folder(), server);
        const QString link = server.origin().toString() + QStringLiteral("/l");
        QVERIFY(QDir().mkpath(folder()));
        const QString target = dir_.filePath(QStringLiteral("target"));
        QFile t(target);
        QVERIFY(t.open(QIODevice::WriteOnly));
        t.write("secret");
        t.close();
        // pathFor gives the name ensure will write, so the planted link sits exactly where the
        // download goes. The outcome must be a regular file, and the file outside the folder must
        // keep its content.
        QVERIFY(QFile::link(target, cache.pathFor(link)));
        const RecordingCache::Outcome outcome = wait(cache.ensure(link));
        QVERIFY(outcome.cached);
        QVERIFY(!QFileInfo(outcome.path).isSymLink());
        QVERIFY(t.open(QIODevice::ReadOnly));
        QCOMPARE(t.readAll(), QByteArray("secret"));
    }
};

// Only sockets, files and the embedded storage are used, so the test runs without a GUI
// application.
QTEST_GUILESS_MAIN(RecordingCacheTest)
#include "recording_cache_test.moc"
