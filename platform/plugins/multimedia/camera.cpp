// The camera through Qt Multimedia: QMediaDevices lists the cameras, and each controller joins a
// QCamera and a QImageCapture in a QMediaCaptureSession, whose video output shows the live picture.
// QtCameraPlatform (plugins/qt_camera.cpp) makes this platform on its first use.
#include "plugins/camera.h"

#include <QCamera>
#include <QCameraDevice>
#include <QDir>
#include <QFuture>
#include <QImageCapture>
#include <QLoggingCategory>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QPromise>
#include <QUuid>
#include <qcoro/qcorofuture.h>

#include <functional>
#include <utility>

Q_LOGGING_CATEGORY(lcCamera, "norvind.platform.plugins.camera")

namespace norvind::plugins {

namespace {

// The outcome of a camera operation that Qt reports by signal: empty on success, else the
// camera's description of the failure (or the saved file's path for a photo).
struct Outcome {
    bool ok = false;
    QString text;
};

// A future that the first of several signal handlers completes; later calls of finish do nothing.
std::pair<QFuture<Outcome>, std::function<void(Outcome)>> pendingOutcome()
{
    auto promise = std::make_shared<QPromise<Outcome>>();
    promise->start();
    auto finish = [promise](Outcome outcome) {
        if (promise->future().isFinished())
            return;
        promise->addResult(outcome);
        promise->finish();
    };
    return { promise->future(), finish };
}

class QtCameraController : public CameraController {
public:
    explicit QtCameraController(const QCameraDevice &device)
        : camera_(std::make_unique<QCamera>(device))
        , capture_(std::make_unique<QImageCapture>())
    {
        session_.setCamera(camera_.get());
        session_.setImageCapture(capture_.get());
        capture_->setFileFormat(QImageCapture::JPEG);
        capture_->setQuality(QImageCapture::NormalQuality);
        // A medium resolution: the format closest to 720 × 480.
        const auto formats = device.videoFormats();
        QCameraFormat best;
        qint64 bestDistance = -1;
        for (const QCameraFormat &format : formats) {
            const qint64 distance = qAbs(
                qint64(format.resolution().width()) * format.resolution().height() - qint64(720) * 480);
            if (bestDistance < 0 || distance < bestDistance) {
                best = format;
                bestDistance = distance;
            }
        }
        if (!best.isNull()) {
            camera_->setCameraFormat(best);
            capture_->setResolution(best.resolution());
        }
    }

    QCoro::Task<> initialize() override
    {
        if (!camera_)
            throw CameraException(QStringLiteral("The camera was released"));
        const auto pending = pendingOutcome();
        QFuture<Outcome> future = pending.first;
        const auto &finish = pending.second;
        QObject guard;
        QObject::connect(camera_.get(), &QCamera::activeChanged, &guard, [finish](bool active) {
            if (active)
                finish({ true, {} });
        });
        QObject::connect(
            camera_.get(), &QCamera::errorOccurred, &guard, [finish](QCamera::Error, const QString &text) {
                finish({ false, text });
            });
        camera_->start();
        if (camera_->isActive())
            finish({ true, {} });
        else if (camera_->error() != QCamera::NoError)
            finish({ false, camera_->errorString() });
        const Outcome outcome = co_await future;
        if (!outcome.ok)
            throw CameraException(outcome.text);
    }

    bool isInitialized() const override { return camera_ && camera_->isActive(); }

    FlashMode flashMode() const override
    {
        if (!camera_)
            return FlashMode::Off;
        if (camera_->torchMode() == QCamera::TorchOn)
            return FlashMode::Torch;
        switch (camera_->flashMode()) {
        case QCamera::FlashOn:
            return FlashMode::Always;
        case QCamera::FlashAuto:
            return FlashMode::Auto;
        case QCamera::FlashOff:
            break;
        }
        return FlashMode::Off;
    }

    QCoro::Task<> setFlashMode(FlashMode mode) override
    {
        if (!camera_)
            co_return;
        // A torch lights the preview as well; cameras without one fall back to the flash.
        const bool torch = mode == FlashMode::Torch;
        if (camera_->isTorchModeSupported(QCamera::TorchOn) || !torch)
            camera_->setTorchMode(torch ? QCamera::TorchOn : QCamera::TorchOff);
        QCamera::FlashMode flash = QCamera::FlashOff;
        if (mode == FlashMode::Always || (torch && !camera_->isTorchModeSupported(QCamera::TorchOn)))
            flash = QCamera::FlashOn;
        else if (mode == FlashMode::Auto)
            flash = QCamera::FlashAuto;
        if (camera_->isFlashModeSupported(flash))
            camera_->setFlashMode(flash);
        co_return;
    }

    QCoro::Task<QString> takePicture(QString folder) override
    {
        if (!capture_ || !capture_->isReadyForCapture())
            throw CameraException(QStringLiteral("The camera is not ready to take a picture"));
        const auto pending = pendingOutcome();
        QFuture<Outcome> future = pending.first;
        const auto &finish = pending.second;
        QObject guard;
        const QString path = QDir(folder).filePath(
            QStringLiteral("picture_%1.jpg").arg(QUuid::createUuid().toString(QUuid::Id128)));
        const int id = capture_->captureToFile(path);
        QObject::connect(capture_.get(), &QImageCapture::imageSaved, &guard,
            [finish, id](int savedId, const QString &file) {
                if (savedId == id)
                    finish({ true, file });
            });
        QObject::connect(capture_.get(), &QImageCapture::errorOccurred, &guard,
            [finish, id](int failedId, QImageCapture::Error, const QString &text) {
                if (failedId == id || failedId == -1)
                    finish({ false, text });
            });
        if (id < 0)
            finish({ false, capture_->errorString() });
        const Outcome outcome = co_await future;
        if (!outcome.ok)
            throw CameraException(outcome.text);
        co_return outcome.text;
    }

    void setVideoOutput(QObject *output) override { session_.setVideoOutput(output); }

    QCoro::Task<> dispose() override
    {
        session_.setVideoOutput(nullptr);
        if (camera_)
            camera_->stop();
        session_.setImageCapture(nullptr);
        session_.setCamera(nullptr);
        capture_.reset();
        camera_.reset();
        co_return;
    }

private:
    QMediaCaptureSession session_;
    std::unique_ptr<QCamera> camera_;
    std::unique_ptr<QImageCapture> capture_;
};

class MultimediaCameraPlatform : public CameraPlatform {
public:
    QCoro::Task<QList<CameraDescription>> availableCameras() override;
    std::shared_ptr<CameraController> createController(const CameraDescription &camera) override;
};

QCoro::Task<QList<CameraDescription>> MultimediaCameraPlatform::availableCameras()
{
    QList<CameraDescription> cameras;
    for (const QCameraDevice &device : QMediaDevices::videoInputs()) {
        CameraDescription camera { QString::fromUtf8(device.id()), device.description() };
        switch (device.position()) {
        case QCameraDevice::BackFace:
            camera.lensDirection = LensDirection::Back;
            break;
        case QCameraDevice::FrontFace:
            camera.lensDirection = LensDirection::Front;
            break;
        case QCameraDevice::UnspecifiedPosition:
            break;
        }
        cameras.append(camera);
    }
    qCDebug(lcCamera) << "cameras found:" << cameras.size();
    co_return cameras;
}

std::shared_ptr<CameraController> MultimediaCameraPlatform::createController(const CameraDescription &camera)
{
    for (const QCameraDevice &device : QMediaDevices::videoInputs()) {
        if (QString::fromUtf8(device.id()) == camera.id)
            return std::make_shared<QtCameraController>(device);
    }
    throw CameraException(QStringLiteral("The camera %1 is no longer present").arg(camera.name));
}

} // namespace

} // namespace norvind::plugins

extern "C" Q_DECL_EXPORT norvind::plugins::CameraPlatform *norvind_multimedia_create_camera_platform()
{
    return new norvind::plugins::MultimediaCameraPlatform;
}
