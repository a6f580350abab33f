// The recording cache: names from the link inside its own folder, and only whole 2xx downloads kept,
// against HTTP servers on loopback.
#include "poems/player/recording_cache.h"

#include "support/http_stub.h"
#include "support/wait_task.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

using namespace norvind;
using app::RecordingCache;
using testing::HttpStub;
using testing::wait;

class RecordingCacheTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QString folder() const { return dir_.filePath(QStringLiteral("recordings")); }

private Q_SLOTS:
    void init() { QDir(folder()).removeRecursively(); }

    void namesStayInTheFolder_data()
    {
        QTest::addColumn<QString>("link");
        QTest::newRow("parent folder") << "../x";
        QTest::newRow("sub-folder") << "a/b";
        QTest::newRow("absolute") << "/etc/passwd";
        QTest::newRow("web address") << "https://example.org/poems/Дош?alt=media";
    }

    void namesStayInTheFolder()
    {
        QFETCH(QString, link);
        RecordingCache cache(folder());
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
        server.reply(status, QByteArray("RIFF-audio"));
        RecordingCache cache(folder());
        const QString link = server.origin().toString() + QStringLiteral("/a.wav");
        const RecordingCache::Outcome outcome = wait(cache.ensure(link));
        QCOMPARE(outcome.cached, cached);
        QCOMPARE(QFile::exists(outcome.path), cached);
        QVERIFY(!outcome.offline);
        if (cached) {
            QFile file(outcome.path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), QByteArray("RIFF-audio"));
            // Later plays read the file without a request.
            QVERIFY(wait(cache.ensure(link)).cached);
            QCOMPARE(server.requests().size(), 1);
        }
    }

    void cutDownloadIsNotKept()
    {
        // Promises 1000 bytes, sends 10, hangs up.
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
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
        RecordingCache cache(folder());
        const QString link = QStringLiteral("http://127.0.0.1:%1/cut.wav").arg(server.serverPort());
        const RecordingCache::Outcome outcome = wait(cache.ensure(link));
        QVERIFY(!outcome.cached);
        QVERIFY(!QFile::exists(outcome.path));
        QVERIFY(QDir(folder()).entryList(QDir::Files).isEmpty());
    }

    void folderIsPrivate()
    {
        HttpStub server;
        server.reply(200, "x");
        RecordingCache cache(folder());
        QVERIFY(wait(cache.ensure(server.origin().toString() + QStringLiteral("/b"))).cached);
        const QFile::Permissions p = QFileInfo(folder()).permissions();
        QVERIFY(!(p & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup)));
    }
};

QTEST_GUILESS_MAIN(RecordingCacheTest)
#include "recording_cache_test.moc"
