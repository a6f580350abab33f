// The camera as the program sees it: the cameras present and a controller for one of them (start,
// flash, photo, release). The Qt Multimedia implementation is QtCameraPlatform; tests use a fake.
#pragma once

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <stdexcept>

class QObject;

namespace norvind::plugins {

enum class LensDirection { Front, Back, External };
enum class FlashMode { Off, Auto, Always, Torch };

struct CameraDescription {
    QString id;
    QString name;
    LensDirection lensDirection = LensDirection::External;
};

// A failure reported by the camera itself, with its own description.
class CameraException : public std::runtime_error {
public:
    explicit CameraException(const QString &description)
        : std::runtime_error(description.toStdString())
        , description_(description)
    { }
    const QString &description() const { return description_; }

private:
    QString description_;
};

// One camera, set up for still photos without sound at a medium resolution, JPEG.
class CameraController {
public:
    virtual ~CameraController() = default;
    virtual QCoro::Task<> initialize() = 0;
    virtual bool isInitialized() const = 0;
    virtual FlashMode flashMode() const = 0;
    virtual QCoro::Task<> setFlashMode(FlashMode mode) = 0;
    // Takes a photo into a file of folder and answers the file's path.
    virtual QCoro::Task<QString> takePicture(QString folder) = 0;
    // Shows the live picture in a QML VideoOutput (or nothing when output is null).
    virtual void setVideoOutput(QObject *output) = 0;
    virtual QCoro::Task<> dispose() = 0;
};

class CameraPlatform {
public:
    virtual ~CameraPlatform() = default;
    virtual QCoro::Task<QList<CameraDescription>> availableCameras() = 0;
    virtual std::shared_ptr<CameraController> createController(const CameraDescription &camera) = 0;
};

// The machine's cameras through Qt Multimedia, whose library loads when they are first asked for;
// a CameraException says when it cannot be loaded.
class QtCameraPlatform : public CameraPlatform {
public:
    QtCameraPlatform();
    ~QtCameraPlatform() override;
    QCoro::Task<QList<CameraDescription>> availableCameras() override;
    std::shared_ptr<CameraController> createController(const CameraDescription &camera) override;

private:
    CameraPlatform &implementation();
    std::unique_ptr<CameraPlatform> implementation_;
};

} // namespace norvind::plugins
