// The object scanner's state holder: permission → camera → photo → image analysis → dictionary
// candidates, offering the best entry with alternatives. One per visit of the scanner page.
#pragma once

#include "object_scanner/bloc/scan_event.h"
#include "object_scanner/bloc/scan_state.h"
#include "object_scanner/services/camera_service.h"
#include "object_scanner/services/vision_api_service.h"
#include "toolkit/bloc.h"

#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>

namespace norvind::app {

enum class CameraPermission { granted, limited, denied, restricted, permanentlyDenied };

class ScanBloc : public toolkit::Bloc<ScanEvent, ScanState> {
public:
    struct Dependencies {
        std::shared_ptr<plugins::CameraPlatform> cameras;
        QString captureFolder; // empty: a private folder of the temporary folder
        CameraService::Clock clock;
        std::chrono::milliseconds analysisTimeout = VisionApiService::kTimeout;
        std::function<QCoro::Task<QList<DictEntry>>(QList<VisionLabel>)> searchCandidates;
        std::function<QCoro::Task<CameraPermission>()> requestPermission;
        // How often a shown cooldown is brought up to date.
        std::chrono::milliseconds cooldownTick { 200 };
    };

    // The machine's cameras, the dictionary database and the desktop's permission answer.
    ScanBloc();
    explicit ScanBloc(Dependencies dependencies);
    ~ScanBloc() override;

    bool isCameraInitialized() const { return camera_.isInitialized(); }
    std::shared_ptr<plugins::CameraController> cameraController() const { return camera_.controller(); }
    void stopCamera() { camera_.stop(); }
    const CameraService &cameraService() const { return camera_; }

    // Releases the camera, deletes the photos, then closes; nothing is emitted from its start on.
    QCoro::Task<> close();

private:
    void put(ScanState state);
    QCoro::Task<> startCamera();
    QCoro::Task<> onCheckPermission();
    QCoro::Task<> onCapture();
    QCoro::Task<> onCaptureImage(QString imagePath);
    void onSelectEntry(qint64 entryId);
    QCoro::Task<> onToggleFlash();
    void onReset();
    QCoro::Task<> onDisposeCamera();
    void refreshCooldown();

    Dependencies deps_;
    CameraService camera_;
    VisionApiService vision_;
    QTimer cooldownTimer_;
    bool closing_ = false;
};

} // namespace norvind::app
