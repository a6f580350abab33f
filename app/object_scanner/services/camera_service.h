// The scanner's camera: starts it with retries, takes photos no closer than 2 seconds apart into a
// private folder, switches the torch, releases the camera and deletes the photos at the end.
#pragma once

#include "plugins/camera.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QTemporaryDir;

namespace norvind::app {

class CameraServiceException : public std::exception {
public:
    explicit CameraServiceException(QString message)
        : message_(std::move(message))
        , what_((QStringLiteral("CameraServiceException: ") + message_).toStdString())
    { }
    const QString &message() const { return message_; }
    const char *what() const noexcept override { return what_.c_str(); }

private:
    QString message_;
    std::string what_;
};

// A start given up because the camera was released while it waited to try again.
class CameraStartCancelled : public std::exception {
public:
    const char *what() const noexcept override { return "the camera was released during its start"; }
};

class CameraService {
public:
    // Microseconds on a steady clock; tests pass their own.
    using Clock = std::function<qint64()>;

    // captureFolder empty: a private folder made in the temporary folder, removed with the service.
    explicit CameraService(
        std::shared_ptr<plugins::CameraPlatform> platform, QString captureFolder = {}, Clock clock = {});
    ~CameraService();
    CameraService(const CameraService &) = delete;
    CameraService &operator=(const CameraService &) = delete;

    bool isInitialized() const;
    std::optional<plugins::FlashMode> flashMode() const;
    bool canCapture() const;
    std::shared_ptr<plugins::CameraController> controller() const { return controller_; }
    QString captureFolder() const { return captureFolder_; }

    // At most three attempts, 500 ms apart; the last failure is passed on.
    QCoro::Task<> initialize(int retryCount = 0);
    // The stored photo's path, or nothing while a capture runs or within 2 s of the last start.
    QCoro::Task<std::optional<QString>> captureImage();
    int getRemainingCooldown() const;
    QCoro::Task<> toggleFlash();
    void stop();
    QCoro::Task<> dispose();
    // Deletes the photos this service stored ("scan_<digits>.jpg" of its folder).
    QCoro::Task<> cleanupTempImages();

private:
    bool isThrottleAllowed() const;
    QCoro::Task<> startOnce();
    void disposeDetached(std::shared_ptr<plugins::CameraController> controller);

    std::shared_ptr<plugins::CameraPlatform> platform_;
    std::unique_ptr<QTemporaryDir> privateFolder_;
    QString captureFolder_;
    Clock clock_;
    std::shared_ptr<plugins::CameraController> controller_;
    QList<plugins::CameraDescription> cameras_;
    bool initialized_ = false;
    bool capturing_ = false;
    std::optional<qint64> lastCaptureStart_;
    // Set while a release runs; a start waits for it.
    std::shared_ptr<bool> releasing_;
    // Counts releases, so that a start waiting to try again learns of one.
    int releases_ = 0;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace norvind::app
