// The machine's cameras: the platform on Qt Multimedia is made in libnorvind_multimedia, loaded the
// first time the cameras are asked for (plugins/multimedia.h); this one forwards to it.
#include "plugins/camera.h"

#include "plugins/multimedia.h"

namespace norvind::plugins {

QtCameraPlatform::QtCameraPlatform() = default;
QtCameraPlatform::~QtCameraPlatform() = default;

CameraPlatform &QtCameraPlatform::implementation()
{
    if (!implementation_) {
        QString error;
        const auto create = reinterpret_cast<CameraPlatform *(*)()>(
            multimedia::resolve(multimedia::kCreateCameraPlatform, &error));
        if (!create)
            throw CameraException(QStringLiteral("The camera cannot be used: %1").arg(error));
        implementation_.reset(create());
    }
    return *implementation_;
}

QCoro::Task<QList<CameraDescription>> QtCameraPlatform::availableCameras()
{
    CameraPlatform &cameras = implementation();
    QCoro::Task<QList<CameraDescription>> listing = cameras.availableCameras();
    co_return co_await listing;
}

std::shared_ptr<CameraController> QtCameraPlatform::createController(const CameraDescription &camera)
{
    return implementation().createController(camera);
}

} // namespace norvind::plugins
