// The scanner's state holder over a fake camera, a fake analysis and a fake dictionary search:
// each road from the shutter to a result, the choice among alternatives, the counting-down
// cooldown, the reset and release, and a close that deletes the photos and emits nothing more.
#include "firebase/firebase_exception.h"
#include "firebase/functions.h"
#include "object_scanner/bloc/scan_bloc.h"
#include "support/fake_camera.h"
#include "support/wait_task.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <qcoro/qcorotimer.h>

using namespace norvind::app;
using norvind::firebase::CallableContext;
using norvind::firebase::FirebaseException;
using norvind::testing::FakeCameraPlatform;
using norvind::testing::wait;
using namespace std::chrono_literals;

namespace {

// State shared by the fake analysis callable and the tests, reset in init().
QVariant gAnswer;
std::optional<FirebaseException> gError;
bool gHold = false;

// Stands in for the registered analysis callable. While gHold is set it polls every 5 ms, which
// keeps the analysis pending; it then throws gError if set, or returns gAnswer.
QCoro::Task<QVariant> fakeAnalysis(CallableContext, QVariant)
{
    while (gHold)
        co_await QCoro::sleepFor(5ms);
    if (gError)
        throw *gError;
    co_return gAnswer;
}

// Builds {"labels": [{text, score 0.9}, ...]} with the texts in the given order.
QVariantMap labelsAnswer(const QStringList &texts)
{
    QVariantList labels;
    for (const QString &text : texts)
        labels.append(QVariantMap { { QStringLiteral("text"), text }, { QStringLiteral("score"), 0.9 } });
    return { { QStringLiteral("labels"), labels } };
}

// Entries get ids 1..count and score 1/i, so they come in falling score order: id 1 scores 1.0, id
// 2 scores 0.5, and so on.
QList<DictEntry> entries(int count)
{
    QList<DictEntry> out;
    for (int i = 1; i <= count; ++i)
        out.append(
            DictEntry { i, QStringLiteral("ru%1").arg(i), QStringLiteral("che%1").arg(i), 1.0 / i, {} });
    return out;
}

QList<qint64> ids(const QList<DictEntry> &list)
{
    QList<qint64> out;
    for (const auto &entry : list)
        out.append(entry.id);
    return out;
}

} // namespace

class ScanBlocTest : public QObject {
    Q_OBJECT

    std::shared_ptr<FakeCameraPlatform> platform_;
    // Recreated in init() so photos from one test never reach the next.
    std::unique_ptr<QTemporaryDir> folder_;
    std::unique_ptr<ScanBloc> bloc_;
    // Every state the bloc emits, in order, as recorded by the listener.
    QList<ScanState> states_;
    norvind::toolkit::Subscription subscription_;
    QList<DictEntry> candidates_;
    int searches_ = 0;
    std::optional<std::runtime_error> searchError_;
    CameraPermission permission_ = CameraPermission::granted;
    // Read by the bloc through deps.clock, so tests advance time by adding to it. In
    // refusedShutterCountsDown, 500'000 counts as half a second.
    qint64 now_ = 50'000'000;

    // Builds a new bloc, by default over the shared fake platform, and replaces both bloc_ and its
    // subscription. The 5 ms cooldown tick lets countdown states arrive quickly enough for QTRY.
    // The search fake counts its calls and throws searchError_ when that is set.
    void make(std::shared_ptr<norvind::plugins::CameraPlatform> cameras = {})
    {
        ScanBloc::Dependencies deps;
        deps.cameras = cameras ? cameras : platform_;
        deps.captureFolder = folder_->path();
        deps.clock = [this] { return now_; };
        deps.cooldownTick = 5ms;
        deps.searchCandidates = [this](QList<VisionLabel>) -> QCoro::Task<QList<DictEntry>> {
            ++searches_;
            if (searchError_)
                throw *searchError_;
            QList<DictEntry> found = candidates_; // Named awaits (GCC 12): docs/ARCHITECTURE.md.
            co_return found;
        };
        deps.requestPermission = [this]() -> QCoro::Task<CameraPermission> { co_return permission_; };
        bloc_ = std::make_unique<ScanBloc>(std::move(deps));
        subscription_ = bloc_->listen([this](const ScanState &s) { states_.append(s); });
    }

    // Returns a pointer to the current state if it is of type S, or null otherwise, so it also
    // serves as a type check.
    template <typename S> const S *current() const { return std::get_if<S>(&bloc_->state()); }

    // Permission, camera start and one photo taken, up to the end of its handling.
    void scan()
    {
        // Waits for the camera to be ready and clears the record, so only states caused by the
        // capture are collected. It then waits until the last one is no longer a loading state.
        bloc_->add(ScanCheckPermission {});
        QTRY_VERIFY(current<ScanCameraReady>());
        states_.clear();
        bloc_->add(ScanCapture {});
        QTRY_VERIFY(!states_.isEmpty() && !std::holds_alternative<ScanLoading>(states_.last()));
    }

private Q_SLOTS:
    // Registers the fake analysis under the region and name the bloc calls, and resets every knob
    // to the success path before building the bloc.
    void init()
    {
        norvind::firebase::registerCallable(
            QStringLiteral("europe-west1"), QStringLiteral("analyzeImageCallable"), fakeAnalysis);
        platform_ = std::make_shared<FakeCameraPlatform>();
        folder_ = std::make_unique<QTemporaryDir>();
        states_.clear();
        candidates_.clear();
        searches_ = 0;
        searchError_.reset();
        permission_ = CameraPermission::granted;
        gAnswer = {};
        gError.reset();
        gHold = false;
        make();
    }
    void cleanup()
    {
        // Cancels the listener before destroying the bloc, so nothing emitted during teardown
        // reaches states_.
        subscription_.cancel();
        bloc_.reset();
    }

    // An answer with no labels goes from "Analyzing image..." straight to a no-match that keeps
    // the photo, without any dictionary search.
    void noLabelSkipsTheDictionary()
    {
        gAnswer = labelsAnswer({});
        scan();
        QCOMPARE(states_.size(), 2);
        QVERIFY(states_.first() == ScanState(ScanLoading { QStringLiteral("Analyzing image...") }));
        const auto *noMatch = current<ScanNoMatch>();
        QVERIFY(noMatch && noMatch->labels.isEmpty());
        QVERIFY(QFile::exists(noMatch->imagePath));
        QCOMPARE(searches_, 0);
    }

    // Labels with no candidates pass through "Searching dictionary...", make one search, and give
    // a no-match carrying the labels in answer order.
    void labelsWithoutCandidates()
    {
        gAnswer = labelsAnswer({ QStringLiteral("стул"), QStringLiteral("стол") });
        scan();
        QVERIFY(states_.at(1) == ScanState(ScanLoading { QStringLiteral("Searching dictionary...") }));
        const auto *noMatch = current<ScanNoMatch>();
        QVERIFY(noMatch);
        QCOMPARE(noMatch->labels.size(), 2);
        QCOMPARE(noMatch->labels.at(1).text, QStringLiteral("стол"));
        QCOMPARE(searches_, 1);
    }

    // With 15 candidates, the best is id 1 and the alternatives are capped at the next ten, ids
    // 2–11.
    void bestMatchAndChoices()
    {
        gAnswer = labelsAnswer({ QStringLiteral("стул") });
        candidates_ = entries(15);
        scan();
        const auto *success = current<ScanSuccess>();
        QVERIFY(success);
        QCOMPARE(success->bestMatch.id, qint64(1));
        QCOMPARE(ids(success->alternatives), (QList<qint64> { 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 }));

        states_.clear();
        // An unknown id changes nothing and emits nothing. Selecting the current best only cuts
        // the alternatives to five. Selecting 4 swaps it with the old best, which goes to the
        // front: 1, 2, 3, 5, 6.
        bloc_->add(ScanSelectEntry { 99 }); // on neither list
        bloc_->add(ScanSelectEntry { 1 }); // the best match already: only the cut
        QCOMPARE(ids(current<ScanSuccess>()->alternatives), (QList<qint64> { 2, 3, 4, 5, 6 }));
        bloc_->add(ScanSelectEntry { 4 });
        success = current<ScanSuccess>();
        QCOMPARE(success->bestMatch.id, qint64(4));
        QCOMPARE(ids(success->alternatives), (QList<qint64> { 1, 2, 3, 5, 6 }));
        QCOMPARE(success->labels.first().text, QStringLiteral("стул"));
        // Only the two selections that changed something emitted a state, and each was applied
        // synchronously by add().
        QCOMPARE(states_.size(), 2);
    }

    // Each row sets an analysis error code or a failing search and expects the resulting error
    // type and message. A search failure is reported as unknown with the exception's own text.
    void failuresAreTyped_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("searchFails");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("message");
        QTest::newRow("unavailable") << QStringLiteral("unavailable") << false
                                     << int(ScanErrorType::networkError)
                                     << QStringLiteral("Connection timeout. Please try again.");
        QTest::newRow("not-found")
            << QStringLiteral("not-found") << false << int(ScanErrorType::backendError)
            << QStringLiteral("Function not found. Check deployment: analyzeImageCallable in europe-west1");
        QTest::newRow("unimplemented")
            << QStringLiteral("unimplemented") << false << int(ScanErrorType::backendError)
            << QStringLiteral("Error: unimplemented - no model");
        QTest::newRow("search fails")
            << QString() << true << int(ScanErrorType::unknown) << QStringLiteral("database down");
    }
    void failuresAreTyped()
    {
        QFETCH(QString, code);
        QFETCH(bool, searchFails);
        QFETCH(int, type);
        QFETCH(QString, message);
        // An empty code leaves the analysis succeeding, so the row tests only the search.
        if (!code.isEmpty())
            gError.emplace(code, QStringLiteral("no model"));
        if (searchFails)
            searchError_.emplace("database down");
        gAnswer = labelsAnswer({ QStringLiteral("стул") });
        scan();
        QVERIFY(bloc_->state() == ScanState(ScanError { ScanErrorType(type), message }));
    }

    void cameraFailures()
    {
        make(std::make_shared<norvind::plugins::QtCameraPlatform>());
        bloc_->add(ScanCheckPermission {});
        // The real platform on a camera-less machine fails to start. The longer wait leaves room
        // for the service's start attempts.
        QTRY_VERIFY_WITH_TIMEOUT(current<ScanError>(), 10000);
        QVERIFY(bloc_->state()
            == ScanState(
                ScanError { ScanErrorType::cameraNotAvailable, QStringLiteral("No cameras available") }));

        // Rebuilds over the fake, where a failing shutter is also reported as cameraNotAvailable,
        // with the camera's error text.
        make();
        platform_->record->pictureFails = true;
        scan();
        QVERIFY(bloc_->state()
            == ScanState(ScanError {
                ScanErrorType::cameraNotAvailable, QStringLiteral("Camera error: shutter jammed") }));
    }

    // Denied and permanently denied both stop before the camera. Only the second sets the
    // permanently flag.
    void permissionRefused_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("permanently");
        QTest::newRow("denied") << int(CameraPermission::denied) << false;
        QTest::newRow("permanently denied") << int(CameraPermission::permanentlyDenied) << true;
    }
    void permissionRefused()
    {
        QFETCH(int, answer);
        QFETCH(bool, permanently);
        permission_ = CameraPermission(answer);
        bloc_->add(ScanCheckPermission {});
        QTRY_VERIFY(bloc_->state() == ScanState(ScanPermissionDenied { permanently }));
        QCOMPARE(platform_->record->starts, 0);
    }

    // One photo is taken at now_. Half a second later a second shutter press is refused at once
    // with 2 s left. The 5 ms ticks then move it to 1 at 1.2 s and 0 at 2.0 s, and no second
    // picture is taken.
    void refusedShutterCountsDown()
    {
        scan();
        bloc_->add(ScanReset {});
        now_ += 500'000;
        bloc_->add(ScanCapture {});
        QVERIFY(bloc_->state() == ScanState(ScanCameraReady { false, 2 }));
        now_ += 700'000;
        QTRY_VERIFY(bloc_->state() == ScanState(ScanCameraReady { false, 1 }));
        now_ += 800'000;
        QTRY_VERIFY(bloc_->state() == ScanState(ScanCameraReady { false, 0 }));
        QCOMPARE(platform_->record->pictures, 1);
    }

    void flashAndReset()
    {
        bloc_->add(ScanCheckPermission {});
        QTRY_VERIFY(current<ScanCameraReady>());
        bloc_->add(ScanToggleFlash {});
        // The ready state carries the flash flag, now true, and the remaining cooldown.
        QTRY_VERIFY(bloc_->state() == ScanState(ScanCameraReady { true, 0 }));
        // The camera still runs: straight back, flash reported off, no new start.
        bloc_->add(ScanReset {});
        QVERIFY(bloc_->state() == ScanState(ScanCameraReady { false, 0 }));
        QCOMPARE(platform_->record->starts, 1);

        // After disposal, reset has no running camera to return to, so it starts the camera again,
        // which makes the second start.
        bloc_->add(ScanDisposeCamera {});
        QTRY_VERIFY(current<ScanInitial>());
        QVERIFY(!bloc_->isCameraInitialized());
        states_.clear();
        bloc_->add(ScanReset {});
        QTRY_VERIFY(current<ScanCameraReady>());
        QCOMPARE(platform_->record->starts, 2);
    }

    // Holds the analysis pending, then closes the bloc mid-capture. Only the photo is deleted, the
    // unrelated keep.jpg survives, and the camera is disposed once. Releasing the hold afterwards
    // yields no further state and no search.
    void closeDuringAnalysis()
    {
        gHold = true;
        gAnswer = labelsAnswer({ QStringLiteral("стул") });
        candidates_ = entries(3);
        bloc_->add(ScanCheckPermission {});
        QTRY_VERIFY(current<ScanCameraReady>());
        bloc_->add(ScanCapture {});
        QTRY_VERIFY(current<ScanLoading>());
        // While loading, the captured photo is the folder's only file.
        const QString photo = QDir(folder_->path()).entryInfoList(QDir::Files).first().absoluteFilePath();
        QFile other(folder_->filePath(QStringLiteral("keep.jpg")));
        QVERIFY(other.open(QIODevice::WriteOnly));
        states_.clear();
        wait(bloc_->close());
        QVERIFY(bloc_->isClosed());
        QVERIFY(!QFile::exists(photo));
        QVERIFY(other.exists());
        QCOMPARE(platform_->record->disposals, 1);
        gHold = false;
        // Gives the released analysis time to finish, so any late state would have arrived.
        QTest::qWait(50);
        QVERIFY(states_.isEmpty());
        QCOMPARE(searches_, 0);
    }
};

QTEST_MAIN(ScanBlocTest)
#include "scan_bloc_test.moc"
