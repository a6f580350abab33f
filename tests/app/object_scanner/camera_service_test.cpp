// The scanner's camera: three start attempts, the capture spacing, where photos go, the release
// that cancels a pending attempt, and a clean-up that deletes only the photos.
#include "object_scanner/services/camera_service.h"
#include "support/fake_camera.h"
#include "support/wait_task.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using norvind::app::CameraService;
using norvind::app::CameraServiceException;
using norvind::app::CameraStartCancelled;
using norvind::plugins::FlashMode;
using norvind::testing::FakeCameraPlatform;
using norvind::testing::wait;

namespace {

// Runs initialize() to completion and returns the message of the CameraServiceException it throws.
// A successful start gives an empty string, and any other exception type escapes to the test.
QString startFailure(CameraService &service)
{
    try {
        wait(service.initialize());
    } catch (const CameraServiceException &e) {
        return e.message();
    }
    return QString();
}

} // namespace

class CameraServiceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // failures is how many of the fake's starts fail before one succeeds. With 2 the third attempt
    // succeeds and no message is expected; with 3 every attempt fails and the service reports the
    // camera's own error text.
    void startMakesThreeAttempts_data()
    {
        QTest::addColumn<int>("failures");
        QTest::addColumn<QString>("message");
        QTest::newRow("third attempt runs") << 2 << QString();
        QTest::newRow("three failures") << 3 << QStringLiteral("Camera error: sensor busy");
    }
    void startMakesThreeAttempts()
    {
        QFETCH(int, failures);
        QFETCH(QString, message);
        auto platform = std::make_shared<FakeCameraPlatform>();
        platform->record->startFailures = failures;
        QTemporaryDir folder;
        CameraService service(platform, folder.path());
        QCOMPARE(startFailure(service), message);
        // Both rows expect exactly three start calls. With 2 failures the third start succeeded;
        // with 3 failures the service gives up without a fourth.
        QCOMPARE(platform->record->starts, 3);
        QCOMPARE(service.isInitialized(), message.isEmpty());
        if (message.isEmpty()) {
            // A successful start opens the camera named "back" with the flash Off, while a failed
            // one leaves flashMode() testing false.
            QCOMPARE(platform->lastCreated, QStringLiteral("back"));
            QVERIFY(service.flashMode() == FlashMode::Off);
        } else {
            QVERIFY(!service.flashMode());
        }
    }

    // Uses the real Qt platform and so expects this machine to have no camera, in which case the
    // start fails with "No cameras available" and capturing stays disabled.
    void thisMachineHasNoCamera()
    {
        QTemporaryDir folder;
        CameraService service(std::make_shared<norvind::plugins::QtCameraPlatform>(), folder.path());
        QCOMPARE(startFailure(service), QStringLiteral("No cameras available"));
        QVERIFY(!service.isInitialized());
        QVERIFY(!service.canCapture());
    }

    // elapsed is clock units after the first photo (500'000 is 0.5 s), and cooldown is the whole
    // seconds left of a 2 s spacing, rounded up. For example 2 − 0.5 = 1.5 gives 2, 2 − 1.2 = 0.8
    // gives 1, 2 − 1.999999 gives 1, and exactly 2 s gives 0.
    void captureSpacing_data()
    {
        QTest::addColumn<qint64>("elapsed");
        QTest::addColumn<int>("cooldown");
        QTest::newRow("0.5 s") << qint64(500'000) << 2;
        QTest::newRow("1.2 s") << qint64(1'200'000) << 1;
        QTest::newRow("1.5 s") << qint64(1'500'000) << 1;
        QTest::newRow("just short of 2 s") << qint64(1'999'999) << 1;
        QTest::newRow("2 s") << qint64(2'000'000) << 0;
    }
    void captureSpacing()
    {
        QFETCH(qint64, elapsed);
        QFETCH(int, cooldown);
        auto platform = std::make_shared<FakeCameraPlatform>();
        QTemporaryDir folder;
        // The clock lambda captures now by reference, so moving now moves the service's time
        // without sleeping.
        qint64 now = 10'000'000;
        CameraService service(platform, folder.path(), [&now] { return now; });
        // With no photo taken yet there is nothing to wait for, even before the camera starts.
        QCOMPARE(service.getRemainingCooldown(), 0);
        wait(service.initialize());
        // The first photo starts the spacing window that the second attempt is measured against.
        QVERIFY(wait(service.captureImage()));
        now += elapsed;
        QCOMPARE(service.getRemainingCooldown(), cooldown);
        QCOMPARE(service.canCapture(), cooldown == 0);
        // A capture refused by the spacing yields an empty result rather than throwing, and the
        // fake records no extra picture.
        const bool taken = wait(service.captureImage()).has_value();
        QCOMPARE(taken, cooldown == 0);
        QCOMPARE(platform->record->pictures, taken ? 2 : 1);
    }

    void photoLandsInTheCaptureFolder()
    {
        auto platform = std::make_shared<FakeCameraPlatform>();
        QTemporaryDir folder;
        CameraService service(platform, folder.path());
        // Capturing before initialize() throws instead of returning an empty result.
        QVERIFY_THROWS_EXCEPTION(CameraServiceException, wait(service.captureImage()));
        wait(service.initialize());
        const QString path = wait(service.captureImage()).value();
        // The photo must be captureFolder/scan_<digits>.jpg. The folder path is escaped so that
        // regex characters in the temporary path cannot break the match.
        QVERIFY(QRegularExpression(
            QStringLiteral("^%1/scan_[0-9]+\\.jpg$").arg(QRegularExpression::escape(folder.path())))
                    .match(path)
                    .hasMatch());
        // The camera's own file is gone; only the copy stays.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList { QFileInfo(path).fileName() });
    }

    void failedPictureEndsTheCapture()
    {
        auto platform = std::make_shared<FakeCameraPlatform>();
        platform->record->pictureFails = true;
        QTemporaryDir folder;
        qint64 now = 0;
        CameraService service(platform, folder.path(), [&now] { return now; });
        wait(service.initialize());
        // The fake's picture error reaches the caller as the plugin's CameraException, not wrapped
        // in CameraServiceException.
        QVERIFY_THROWS_EXCEPTION(norvind::plugins::CameraException, wait(service.captureImage()));
        now += 2'000'000;
        // Two seconds on, capturing is allowed again, so the failed attempt leaves the service
        // neither stopped nor stuck mid-capture.
        QVERIFY(service.canCapture());
    }

    // Without a folder argument the service makes its own directory, which exists, sits directly
    // under the system temporary directory and is not that directory itself.
    void defaultFolderIsPrivate()
    {
        CameraService service(std::make_shared<FakeCameraPlatform>());
        const QString folder = service.captureFolder();
        QVERIFY(QDir(folder).exists());
        QCOMPARE(QFileInfo(folder).absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
        QVERIFY(QFileInfo(folder).absoluteFilePath() != QFileInfo(QDir::tempPath()).absoluteFilePath());
    }

    // The two ways to release the camera: the awaited dispose() and the synchronous stop().
    void releaseCancelsPendingAttempt_data()
    {
        QTest::addColumn<bool>("viaStop");
        QTest::newRow("dispose") << false;
        QTest::newRow("stop") << true;
    }
    void releaseCancelsPendingAttempt()
    {
        QFETCH(bool, viaStop);
        auto platform = std::make_shared<FakeCameraPlatform>();
        platform->record->startFailures = 1;
        QTemporaryDir folder;
        CameraService service(platform, folder.path());
        // The task is kept without awaiting it. By the time initialize() returns it has made its
        // first, failing start, and it is waiting to retry.
        QCoro::Task<> start = service.initialize();
        QCOMPARE(platform->record->starts, 1);
        if (viaStop)
            service.stop();
        else
            wait(service.dispose());
        // Releasing the camera makes the pending start end with CameraStartCancelled, and the
        // unchanged count of 1 shows no retry ran.
        QVERIFY_THROWS_EXCEPTION(CameraStartCancelled, wait(std::move(start)));
        QCOMPARE(platform->record->starts, 1);
        QVERIFY(!service.isInitialized());
    }

    void releaseAndRestart()
    {
        auto platform = std::make_shared<FakeCameraPlatform>();
        QTemporaryDir folder;
        CameraService service(platform, folder.path());
        wait(service.initialize());
        // A second initialize() on a running camera makes no new start, and a second dispose()
        // makes no new disposal. After disposal, initialize() starts the camera again.
        wait(service.initialize());
        QCOMPARE(platform->record->starts, 1);
        wait(service.dispose());
        wait(service.dispose());
        QCOMPARE(platform->record->disposals, 1);
        QVERIFY(!service.isInitialized());
        wait(service.initialize());
        QVERIFY(service.isInitialized());
    }

    // toggleFlash() before the camera starts leaves no flash mode. Once started, each toggle
    // switches between Off and Torch.
    void flashSwitchesTorch()
    {
        auto platform = std::make_shared<FakeCameraPlatform>();
        QTemporaryDir folder;
        CameraService service(platform, folder.path());
        wait(service.toggleFlash());
        QVERIFY(!service.flashMode());
        wait(service.initialize());
        wait(service.toggleFlash());
        QVERIFY(service.flashMode() == FlashMode::Torch);
        wait(service.toggleFlash());
        QVERIFY(service.flashMode() == FlashMode::Off);
    }

    // Only regular files named scan_<digits>.jpg are deleted. Each kept name breaks that pattern
    // once: a letter among the digits, a prefix, a trailing extension, no digits at all, or
    // another name. The directory scan_5.jpg matches the name but is not a file.
    void cleanupDeletesOnlyCaptures()
    {
        QTemporaryDir folder;
        const QStringList kept = { QStringLiteral("scan_12a.jpg"), QStringLiteral("my_scan_1.jpg"),
            QStringLiteral("scan_1.jpg.bak"), QStringLiteral("scan_.jpg"), QStringLiteral("notes.txt") };
        // Creates every kept file plus one matching name, each empty.
        for (const QString &name : kept + QStringList { QStringLiteral("scan_1700000000000.jpg") }) {
            QFile file(folder.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("scan_5.jpg")));
        CameraService service(std::make_shared<FakeCameraPlatform>(), folder.path());
        wait(service.cleanupTempImages());
        QStringList expected = kept;
        // Both lists are sorted by name, so the comparison shows exactly the matching file was
        // removed.
        expected.sort();
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files, QDir::Name), expected);
        QVERIFY(QFileInfo(folder.filePath(QStringLiteral("scan_5.jpg"))).isDir());
    }
};

QTEST_MAIN(CameraServiceTest)
#include "camera_service_test.moc"
