#include "object_scanner/services/camera_service.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotimer.h>

#include <chrono>

Q_LOGGING_CATEGORY(lcCameraService, "norvind.app.object_scanner.camera")

namespace norvind::app {

using plugins::FlashMode;

namespace {

constexpr qint64 kSpacingMicros = 2'000'000;

qint64 steadyMicros()
{
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.nsecsElapsed() / 1000;
}

} // namespace

CameraService::CameraService(
    std::shared_ptr<plugins::CameraPlatform> platform, QString captureFolder, Clock clock)
    : platform_(std::move(platform))
    , captureFolder_(std::move(captureFolder))
    , clock_(clock ? std::move(clock) : Clock(steadyMicros))
{
    if (captureFolder_.isEmpty()) {
        // Our own folder: the clean-up must never touch another program's (or instance's) files.
        privateFolder_
            = std::make_unique<QTemporaryDir>(QDir::temp().filePath(QStringLiteral("norvind-scan-XXXXXX")));
        captureFolder_ = privateFolder_->path();
    }
}

CameraService::~CameraService() = default;

bool CameraService::isInitialized() const
{
    return initialized_ && controller_ && controller_->isInitialized();
}

std::optional<FlashMode> CameraService::flashMode() const
{
    if (!controller_)
        return std::nullopt;
    return controller_->flashMode();
}

bool CameraService::canCapture() const
{
    return !capturing_ && initialized_ && isThrottleAllowed();
}

bool CameraService::isThrottleAllowed() const
{
    return !lastCaptureStart_ || clock_() - *lastCaptureStart_ >= kSpacingMicros;
}

int CameraService::getRemainingCooldown() const
{
    if (!lastCaptureStart_)
        return 0;
    const qint64 remaining = kSpacingMicros - (clock_() - *lastCaptureStart_);
    // At exactly 2 s a capture is allowed again, so nothing remains.
    if (remaining <= 0)
        return 0;
    return int(remaining / 1'000'000 + 1);
}

QCoro::Task<> CameraService::initialize(int retryCount)
{
    if (initialized_ && controller_ && controller_->isInitialized())
        co_return;
    std::weak_ptr<int> alive = alive_;
    if (releasing_) {
        auto releasing = releasing_;
        while (*releasing)
            co_await QCoro::sleepFor(std::chrono::milliseconds(10));
        if (alive.expired())
            co_return;
    }
    if (auto old = std::exchange(controller_, nullptr)) {
        initialized_ = false;
        try {
            co_await old->dispose();
        } catch (const std::exception &e) {
            qCDebug(lcCameraService) << "disposing of the previous camera failed:" << e.what();
        }
        if (alive.expired())
            co_return;
    }
    // Read below after a caught failure; the analyser does not follow exceptions.
    const int releases = releases_; // NOLINT(clang-analyzer-deadcode.DeadStores)
    try {
        co_await startOnce();
        co_return;
    } catch (const plugins::CameraException &e) {
        if (alive.expired())
            throw;
        initialized_ = false;
        disposeDetached(std::exchange(controller_, nullptr));
        if (retryCount >= 2)
            throw CameraServiceException(QStringLiteral("Camera error: ") + e.description());
    } catch (const std::exception &) {
        if (alive.expired())
            throw;
        initialized_ = false;
        disposeDetached(std::exchange(controller_, nullptr));
        if (retryCount >= 2)
            throw;
    }
    qCDebug(lcCameraService) << "camera start failed, trying again:" << retryCount + 1;
    co_await QCoro::sleepFor(std::chrono::milliseconds(500));
    // A release meanwhile means nobody wants the camera any more.
    if (alive.expired() || releases != releases_)
        throw CameraStartCancelled();
    co_await initialize(retryCount + 1);
}

QCoro::Task<> CameraService::startOnce()
{
    std::weak_ptr<int> alive = alive_;
    cameras_ = co_await platform_->availableCameras();
    if (alive.expired())
        throw CameraStartCancelled();
    if (cameras_.isEmpty())
        throw CameraServiceException(QStringLiteral("No cameras available"));
    plugins::CameraDescription chosen = cameras_.first();
    for (const auto &camera : std::as_const(cameras_)) {
        if (camera.lensDirection == plugins::LensDirection::Back) {
            chosen = camera;
            break;
        }
    }
    auto controller = platform_->createController(chosen);
    controller_ = controller;
    co_await controller->initialize();
    if (alive.expired())
        throw CameraStartCancelled();
    co_await controller->setFlashMode(FlashMode::Off);
    if (alive.expired())
        throw CameraStartCancelled();
    initialized_ = true;
}

void CameraService::disposeDetached(std::shared_ptr<plugins::CameraController> controller)
{
    if (!controller)
        return;
    // Holds the controller until its disposal ends; a failure is of no interest.
    [](std::shared_ptr<plugins::CameraController> c) -> QCoro::Task<> {
        try {
            co_await c->dispose();
        } catch (const std::exception &e) {
            qCDebug(lcCameraService) << "disposing of the camera failed:" << e.what();
        }
    }(std::move(controller));
}

QCoro::Task<std::optional<QString>> CameraService::captureImage()
{
    if (!isInitialized())
        throw CameraServiceException(QStringLiteral("Camera not initialized"));
    if (capturing_ || !isThrottleAllowed())
        co_return std::nullopt;
    capturing_ = true;
    lastCaptureStart_ = clock_();
    std::weak_ptr<int> alive = alive_;
    auto controller = controller_;
    try {
        const QString picture = co_await controller->takePicture(captureFolder_);
        if (alive.expired())
            throw CameraStartCancelled();
        const QString path = captureFolder_ + QStringLiteral("/scan_")
            + QString::number(QDateTime::currentMSecsSinceEpoch()) + QStringLiteral(".jpg");
        if (picture != path) {
            QFile::remove(path);
            if (!QFile::copy(picture, path))
                throw std::runtime_error(
                    QStringLiteral("Cannot copy the picture %1 to %2").arg(picture, path).toStdString());
            if (!QFile::remove(picture))
                qCDebug(lcCameraService) << "the camera's picture stays:" << picture;
        }
        capturing_ = false;
        co_return path;
    } catch (...) {
        if (!alive.expired())
            capturing_ = false;
        throw;
    }
}

QCoro::Task<> CameraService::toggleFlash()
{
    if (!isInitialized())
        co_return;
    auto controller = controller_;
    co_await controller->setFlashMode(
        controller->flashMode() == FlashMode::Off ? FlashMode::Torch : FlashMode::Off);
}

void CameraService::stop()
{
    ++releases_;
    initialized_ = false;
    disposeDetached(std::exchange(controller_, nullptr));
}

QCoro::Task<> CameraService::dispose()
{
    ++releases_;
    if (releasing_ || !controller_)
        co_return;
    auto releasing = std::make_shared<bool>(true);
    releasing_ = releasing;
    initialized_ = false;
    auto controller = std::exchange(controller_, nullptr);
    std::weak_ptr<int> alive = alive_;
    try {
        co_await controller->dispose();
    } catch (const std::exception &e) {
        qCDebug(lcCameraService) << "releasing the camera failed:" << e.what();
    }
    *releasing = false;
    if (!alive.expired() && releasing_ == releasing)
        releasing_.reset();
}

QCoro::Task<> CameraService::cleanupTempImages()
{
    static const QRegularExpression captureName(QStringLiteral("^scan_[0-9]+\\.jpg$"));
    QDir folder(captureFolder_);
    if (!folder.exists())
        co_return;
    const QStringList names = folder.entryList(QDir::Files | QDir::Hidden);
    for (const QString &name : names) {
        if (captureName.match(name).hasMatch() && !folder.remove(name))
            qCDebug(lcCameraService) << "cannot delete the capture" << name;
    }
}

} // namespace norvind::app
