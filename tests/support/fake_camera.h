// A camera for tests: a start fails a chosen number of times with the camera's own error, and a
// photo is a small JPEG written into the given folder. Releases are remembered.
#pragma once

#include "plugins/camera.h"

#include <QDir>
#include <QImage>
#include <QUuid>

#include <memory>

namespace norvind::testing {

// Shared by the platform and every controller it makes, so a test can set failures and read counts
// across controllers.
struct FakeCameraRecord {
    int startFailures = 0;
    int starts = 0;
    int pictures = 0;
    int disposals = 0;
    bool pictureFails = false;
};

class FakeCameraController : public plugins::CameraController {
public:
    explicit FakeCameraController(std::shared_ptr<FakeCameraRecord> record)
        : record_(std::move(record))
    { }
    QCoro::Task<> initialize() override
    {
        // Counted before the failure check, so failed starts count too: with startFailures 2, two
        // starts throw, the third succeeds, and starts reads 3.
        ++record_->starts;
        if (record_->startFailures > 0) {
            --record_->startFailures;
            throw plugins::CameraException(QStringLiteral("sensor busy"));
        }
        // Only a start that does not throw marks the controller initialized.
        running_ = true;
        co_return;
    }
    bool isInitialized() const override { return running_; }
    plugins::FlashMode flashMode() const override { return flash_; }
    QCoro::Task<> setFlashMode(plugins::FlashMode mode) override
    {
        flash_ = mode;
        co_return;
    }
    QCoro::Task<QString> takePicture(QString folder) override
    {
        // Counted even when the shot then fails; pictureFails stays set, so every later shot fails
        // too.
        ++record_->pictures;
        if (record_->pictureFails)
            throw plugins::CameraException(QStringLiteral("shutter jammed"));
        QImage photo(40, 30, QImage::Format_RGB32);
        photo.fill(Qt::darkGreen);
        // A fresh UUID name for each shot keeps several photos in one folder apart.
        const QString path
            = QDir(folder).filePath(QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".jpg"));
        photo.save(path, "JPEG");
        co_return path;
    }
    void setVideoOutput(QObject *) override { }
    QCoro::Task<> dispose() override
    {
        // Counted on every call, whether or not the start succeeded.
        ++record_->disposals;
        running_ = false;
        co_return;
    }

private:
    std::shared_ptr<FakeCameraRecord> record_;
    bool running_ = false;
    plugins::FlashMode flash_ = plugins::FlashMode::Auto;
};

class FakeCameraPlatform : public plugins::CameraPlatform {
public:
    // Handed to every controller that createController makes, so the counts add up over all
    // controllers.
    std::shared_ptr<FakeCameraRecord> record = std::make_shared<FakeCameraRecord>();
    QList<plugins::CameraDescription> cameras { { QStringLiteral("front"), QStringLiteral("Front"),
                                                    plugins::LensDirection::Front },
        { QStringLiteral("back"), QStringLiteral("Back"), plugins::LensDirection::Back } };
    QString lastCreated;

    QCoro::Task<QList<plugins::CameraDescription>> availableCameras() override
    {
        // A copy. Named awaits (GCC 12): docs/ARCHITECTURE.md.
        QList<plugins::CameraDescription> found = cameras;
        co_return found;
    }
    std::shared_ptr<plugins::CameraController> createController(
        const plugins::CameraDescription &camera) override
    {
        // Remembers the id of the most recent camera asked for.
        lastCreated = camera.id;
        // Each call makes a new controller, which starts uninitialized with flash Auto.
        return std::make_shared<FakeCameraController>(record);
    }
};

} // namespace norvind::testing
