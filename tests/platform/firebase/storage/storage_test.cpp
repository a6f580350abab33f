// The embedded object storage: uploads under names made from user text stay inside the bucket
// folder, distinct names stay distinct, a second upload replaces, and download addresses are file:
// URLs of the stored bytes; a removal deletes one object.
#include "firebase/storage.h"
#include "support/wait_task.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace norvind::firebase;
using norvind::testing::errorCode;
using norvind::testing::wait;

class StorageTest : public QObject {
    Q_OBJECT

private:
    static QString write(const QString &file, const QByteArray &bytes)
    {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly))
            return {};
        out.write(bytes);
        return file;
    }

    static QStringList filesUnder(const QString &folder)
    {
        QStringList files;
        QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(it.next());
        return files;
    }

private Q_SLOTS:
    void titlesStayInsideTheBucket_data()
    {
        QTest::addColumn<QString>("title");
        QTest::newRow("plain") << QStringLiteral("Нохчийн мотт");
        QTest::newRow("parent escape") << QStringLiteral("../../escape");
        QTest::newRow("absolute") << QStringLiteral("/etc/passwd");
        QTest::newRow("dot dot alone") << QStringLiteral("..");
        QTest::newRow("hidden") << QStringLiteral(".profile");
        QTest::newRow("backslashes") << QStringLiteral("..\\..\\evil");
        QTest::newRow("drive and marks") << QStringLiteral("C:*?<>|\"x");
        QTest::newRow("percent") << QStringLiteral("100%");
        QTest::newRow("control characters") << QStringLiteral("a\nb\tc");
        QTest::newRow("very long") << QString(300, QChar(0x0416));
    }
    void titlesStayInsideTheBucket()
    {
        QFETCH(QString, title);
        QTemporaryDir dir;
        const QString bucket = dir.filePath(QStringLiteral("data/storage"));
        const QString source = write(dir.filePath(QStringLiteral("recording.mp3")), "ID3 audio");
        const FirebaseStorage storage = FirebaseStorage::openEmbedded(bucket);
        const StorageReference ref = storage.ref(QStringLiteral("poems")).child(title);
        const TaskSnapshot done = wait(ref.putFile(source));
        QCOMPARE(done.state, TaskState::Success);
        QCOMPARE(done.bytesTransferred, 9);
        const QUrl url = wait(ref.getDownloadURL());
        QCOMPARE(url.scheme(), QStringLiteral("file"));
        const QString stored = QDir::cleanPath(url.toLocalFile());
        QVERIFY2(stored.startsWith(QDir(bucket).absolutePath() + QLatin1Char('/')), qPrintable(stored));
        QFile file(stored);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("ID3 audio"));
        // Nothing was written anywhere but the bucket (and the source beside it).
        QStringList outside = filesUnder(dir.path());
        outside.removeAll(source);
        for (const QString &f : std::as_const(outside))
            QVERIFY2(f.startsWith(QDir(bucket).absolutePath() + QLatin1Char('/')), qPrintable(f));
        QCOMPARE(outside.size(), 1);
        // The address leads back to the object, except a shortened long name's, which names no
        // object path it could be read back from.
        if (title.size() < 100)
            QCOMPARE(storage.refFromURL(url).fullPath(), ref.fullPath());
        QVERIFY(storage.isDownloadUrl(url) == (title.size() < 100));
    }

    // Only the bucket's own addresses name its objects.
    void foreignAddressesNameNoObject_data()
    {
        QTest::addColumn<QString>("address"); // %1: the bucket folder
        QTest::newRow("outside") << "file:///etc/passwd";
        QTest::newRow("parent of the bucket") << "file://%1/../x";
        QTest::newRow("the bucket itself") << "file://%1";
        QTest::newRow("with a query") << "file://%1/poems/a?x=1";
        QTest::newRow("with a host") << "file://example.org%1/poems/a";
        QTest::newRow("https") << "https://example.org%1/poems/a";
        QTest::newRow("an escape typed as such") << "file://%1/poems/%2541";
        QTest::newRow("a name the bucket never makes") << "file://%1/poems/.hidden";
    }
    void foreignAddressesNameNoObject()
    {
        QFETCH(QString, address);
        QTemporaryDir dir;
        const FirebaseStorage storage = FirebaseStorage::openEmbedded(dir.path());
        const QUrl url(address.arg(QDir(dir.path()).absolutePath()));
        QVERIFY(!storage.isDownloadUrl(url));
        QCOMPARE(errorCode<FirebaseException>([&] { storage.refFromURL(url); }),
            QStringLiteral("invalid-argument"));
        QVERIFY(!isPublicHttpsLink(url) || url.scheme() == QLatin1String("https"));
    }

    void oneObjectPerTitle()
    {
        QTemporaryDir dir;
        const FirebaseStorage storage = FirebaseStorage::openEmbedded(dir.filePath(QStringLiteral("bucket")));
        const QString first = write(dir.filePath(QStringLiteral("one")), "first");
        const QString second = write(dir.filePath(QStringLiteral("two")), "second take");
        const StorageReference a = storage.ref(QStringLiteral("poems/Song"));
        const StorageReference b = storage.ref(QStringLiteral("poems")).child(QStringLiteral("%53ong"));
        wait(a.putFile(first));
        wait(b.putFile(first));
        QVERIFY(wait(a.getDownloadURL()) != wait(b.getDownloadURL()));
        wait(a.putFile(second)); // replaces
        QFile file(wait(a.getDownloadURL()).toLocalFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("second take"));
        QCOMPARE(a.fullPath(), QStringLiteral("poems/Song"));
        QCOMPARE(a.name(), QStringLiteral("Song"));
    }

    // Object names map to the same files from one run to the next, so stored objects stay readable.
    void fileNamesAreStable_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("plain") << QStringLiteral("Нохчийн мотт") << QStringLiteral("Нохчийн мотт");
        QTest::newRow("percent") << QStringLiteral("100%") << QStringLiteral("100%25");
        QTest::newRow("leading dot") << QStringLiteral(".profile") << QStringLiteral("%2Eprofile");
        QTest::newRow("tilde") << QStringLiteral("a~b") << QStringLiteral("a%7Eb");
    }
    void fileNamesAreStable()
    {
        QFETCH(QString, title);
        QFETCH(QString, fileName);
        QTemporaryDir dir;
        const FirebaseStorage storage = FirebaseStorage::openEmbedded(dir.filePath(QStringLiteral("bucket")));
        const StorageReference ref = storage.ref(QStringLiteral("poems")).child(title);
        wait(ref.putFile(write(dir.filePath(QStringLiteral("source")), "bytes")));
        QCOMPARE(QFileInfo(wait(ref.getDownloadURL()).toLocalFile()).fileName(), fileName);
    }

    // A long name is stored under a shortened file name; typing that file name as a title must
    // name another object.
    void shortenedNamesCannotBeTyped()
    {
        QTemporaryDir dir;
        const FirebaseStorage storage = FirebaseStorage::openEmbedded(dir.filePath(QStringLiteral("bucket")));
        const StorageReference longRef
            = storage.ref(QStringLiteral("poems")).child(QString(300, QChar(0x0416)));
        wait(longRef.putFile(write(dir.filePath(QStringLiteral("one")), "long title")));
        const QString stored = wait(longRef.getDownloadURL()).toLocalFile();
        const StorageReference typed
            = storage.ref(QStringLiteral("poems")).child(QFileInfo(stored).fileName());
        wait(typed.putFile(write(dir.filePath(QStringLiteral("two")), "typed title")));
        QVERIFY(wait(typed.getDownloadURL()) != wait(longRef.getDownloadURL()));
        QFile file(stored);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("long title"));
    }

    void failuresAreReported()
    {
        QTemporaryDir dir;
        const FirebaseStorage storage = FirebaseStorage::openEmbedded(dir.filePath(QStringLiteral("bucket")));
        QCOMPARE(errorCode<FirebaseException>(
                     [&] { wait(storage.ref(QStringLiteral("poems/none")).getDownloadURL()); }),
            QStringLiteral("object-not-found"));
        QCOMPARE(errorCode<FirebaseException>([&] {
            wait(storage.ref(QStringLiteral("//")).putFile(dir.filePath(QStringLiteral("x"))));
        }),
            QStringLiteral("invalid-argument"));
        const TaskSnapshot missing
            = wait(storage.ref(QStringLiteral("poems/x")).putFile(dir.filePath(QStringLiteral("absent"))));
        QCOMPARE(missing.state, TaskState::Error);
        QCOMPARE(errorCode<FirebaseException>(
                     [&] { wait(storage.ref(QStringLiteral("poems/x")).getDownloadURL()); }),
            QStringLiteral("object-not-found"));
    }

    void removeDeletesOneObject()
    {
        QTemporaryDir dir;
        const FirebaseStorage storage = FirebaseStorage::openEmbedded(dir.filePath(QStringLiteral("bucket")));
        const QString bytes = write(dir.filePath(QStringLiteral("one")), "recording");
        const StorageReference song = storage.ref(QStringLiteral("poems/Song"));
        const StorageReference other = storage.ref(QStringLiteral("poems/Other"));
        wait(song.putFile(bytes));
        wait(other.putFile(bytes));
        wait(song.remove());
        QCOMPARE(errorCode<FirebaseException>([&] { wait(song.getDownloadURL()); }),
            QStringLiteral("object-not-found"));
        QCOMPARE(
            errorCode<FirebaseException>([&] { wait(song.remove()); }), QStringLiteral("object-not-found"));
        QVERIFY(QFile::exists(wait(other.getDownloadURL()).toLocalFile()));
    }
};

QTEST_GUILESS_MAIN(StorageTest)
#include "storage_test.moc"
