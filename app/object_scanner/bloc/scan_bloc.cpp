#include "object_scanner/bloc/scan_bloc.h"

#include "repositories/supabase_queries.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcScan, "norvind.app.object_scanner")

namespace norvind::app {

namespace {

constexpr int kMaxAlternatives = 10;
constexpr int kMaxAlternativesAfterSelection = 5;

bool lit(std::optional<plugins::FlashMode> mode)
{
    return mode == plugins::FlashMode::Always || mode == plugins::FlashMode::Torch;
}

ScanBloc::Dependencies withDefaults(ScanBloc::Dependencies deps)
{
    if (!deps.cameras)
        deps.cameras = std::make_shared<plugins::QtCameraPlatform>();
    if (!deps.searchCandidates)
        deps.searchCandidates = &SupabaseQueries::searchCandidates;
    if (!deps.requestPermission) {
        // A desktop grants camera access by its user's rights; there is no run-time prompt.
        deps.requestPermission
            = []() -> QCoro::Task<CameraPermission> { co_return CameraPermission::granted; };
    }
    return deps;
}

} // namespace

ScanBloc::ScanBloc()
    : ScanBloc(Dependencies {})
{ }

ScanBloc::ScanBloc(Dependencies dependencies)
    : Bloc(ScanInitial {})
    , deps_(withDefaults(std::move(dependencies)))
    , camera_(deps_.cameras, deps_.captureFolder, deps_.clock)
    , vision_(deps_.analysisTimeout)
{
    cooldownTimer_.setInterval(deps_.cooldownTick);
    QObject::connect(&cooldownTimer_, &QTimer::timeout, [this] { refreshCooldown(); });
    on<ScanCheckPermission>([this](const ScanCheckPermission &) { return onCheckPermission(); });
    on<ScanInitialize>([this](const ScanInitialize &) { return startCamera(); });
    on<ScanCapture>([this](const ScanCapture &) { return onCapture(); });
    on<ScanCaptureImage>([this](const ScanCaptureImage &e) { return onCaptureImage(e.imagePath); });
    on<ScanSelectEntry>([this](const ScanSelectEntry &e) -> QCoro::Task<> {
        onSelectEntry(e.entryId);
        co_return;
    });
    on<ScanToggleFlash>([this](const ScanToggleFlash &) { return onToggleFlash(); });
    on<ScanReset>([this](const ScanReset &) -> QCoro::Task<> {
        onReset();
        co_return;
    });
    on<ScanDisposeCamera>([this](const ScanDisposeCamera &) { return onDisposeCamera(); });
}

ScanBloc::~ScanBloc() = default;

void ScanBloc::put(ScanState state)
{
    if (closing_)
        return;
    emit(std::move(state));
    // A shown cooldown counts down, so that the shutter comes back when the spacing is over.
    const auto *ready = std::get_if<ScanCameraReady>(&this->state());
    if (ready && ready->cooldownSeconds > 0) {
        if (!cooldownTimer_.isActive())
            cooldownTimer_.start();
    } else {
        cooldownTimer_.stop();
    }
}

void ScanBloc::refreshCooldown()
{
    if (const auto *ready = std::get_if<ScanCameraReady>(&state()))
        put(ready->copyWith(std::nullopt, camera_.getRemainingCooldown()));
    else
        cooldownTimer_.stop();
}

QCoro::Task<> ScanBloc::startCamera()
{
    const auto alive = lifetime();
    try {
        co_await camera_.initialize();
        if (alive.expired())
            co_return;
        put(ScanCameraReady { lit(camera_.flashMode()), 0 });
    } catch (const CameraStartCancelled &) {
        // Released while starting: whoever released it decides what comes next.
    } catch (const CameraServiceException &e) {
        if (!alive.expired())
            put(ScanError { ScanErrorType::cameraNotAvailable, e.message() });
    } catch (const std::exception &e) {
        if (!alive.expired())
            put(ScanError { ScanErrorType::cameraNotAvailable, QString::fromUtf8(e.what()) });
    }
}

QCoro::Task<> ScanBloc::onCheckPermission()
{
    const auto alive = lifetime();
    const CameraPermission answer = co_await deps_.requestPermission();
    if (alive.expired())
        co_return;
    if (answer == CameraPermission::granted || answer == CameraPermission::limited) {
        co_await startCamera();
        co_return;
    }
    put(ScanPermissionDenied { answer == CameraPermission::permanentlyDenied });
}

QCoro::Task<> ScanBloc::onCapture()
{
    if (!camera_.canCapture()) {
        const int cooldown = camera_.getRemainingCooldown();
        if (const auto *ready = std::get_if<ScanCameraReady>(&state()); ready && cooldown > 0)
            put(ready->copyWith(std::nullopt, cooldown));
        co_return;
    }
    const auto alive = lifetime();
    try {
        const std::optional<QString> path = co_await camera_.captureImage();
        if (!alive.expired() && path)
            add(ScanCaptureImage { *path });
    } catch (const CameraServiceException &e) {
        if (!alive.expired())
            put(ScanError { ScanErrorType::cameraNotAvailable, e.message() });
    } catch (const plugins::CameraException &e) {
        if (!alive.expired())
            put(ScanError {
                ScanErrorType::cameraNotAvailable, QStringLiteral("Camera error: ") + e.description() });
    } catch (const std::exception &e) {
        if (!alive.expired())
            put(ScanError { ScanErrorType::unknown, QString::fromUtf8(e.what()) });
    }
}

QCoro::Task<> ScanBloc::onCaptureImage(QString imagePath)
{
    const auto alive = lifetime();
    try {
        put(ScanLoading { QStringLiteral("Analyzing image...") });
        const QList<VisionLabel> labels = co_await vision_.analyzeImage(imagePath);
        if (alive.expired() || closing_)
            co_return;
        if (labels.isEmpty()) {
            put(ScanNoMatch { {}, imagePath });
            co_return;
        }
        put(ScanLoading { QStringLiteral("Searching dictionary...") });
        const QList<DictEntry> candidates = co_await deps_.searchCandidates(labels);
        if (alive.expired())
            co_return;
        if (candidates.isEmpty()) {
            put(ScanNoMatch { labels, imagePath });
            co_return;
        }
        put(ScanSuccess { candidates.first(), candidates.mid(1, kMaxAlternatives), labels, imagePath });
    } catch (const VisionApiException &e) {
        if (alive.expired())
            co_return;
        const bool network = e.code() == 0 || e.code() == 408;
        put(ScanError { network ? ScanErrorType::networkError : ScanErrorType::backendError, e.message() });
    } catch (const std::exception &e) {
        if (!alive.expired())
            put(ScanError { ScanErrorType::unknown, QString::fromUtf8(e.what()) });
    }
}

void ScanBloc::onSelectEntry(qint64 entryId)
{
    const auto *success = std::get_if<ScanSuccess>(&state());
    if (!success)
        return;
    const auto hasId = [entryId](const DictEntry &entry) { return entry.id == entryId; };
    const auto chosen = std::find_if(success->alternatives.begin(), success->alternatives.end(), hasId);
    // An entry that is on neither list would put the best match on both.
    if (success->bestMatch.id != entryId && chosen == success->alternatives.end())
        return;
    DictEntry best = success->bestMatch;
    QList<DictEntry> others;
    if (best.id != entryId) {
        others.append(best);
        best = *chosen;
    }
    for (const DictEntry &entry : success->alternatives) {
        if (entry.id != entryId)
            others.append(entry);
    }
    put(success->copyWith(best, others.mid(0, kMaxAlternativesAfterSelection)));
}

QCoro::Task<> ScanBloc::onToggleFlash()
{
    const auto alive = lifetime();
    co_await camera_.toggleFlash();
    if (alive.expired())
        co_return;
    if (const auto *ready = std::get_if<ScanCameraReady>(&state()))
        put(ready->copyWith(lit(camera_.flashMode())));
}

void ScanBloc::onReset()
{
    if (camera_.isInitialized()) {
        put(ScanCameraReady { false, 0 });
        return;
    }
    put(ScanInitial {});
    add(ScanInitialize {});
}

QCoro::Task<> ScanBloc::onDisposeCamera()
{
    const auto alive = lifetime();
    co_await camera_.dispose();
    if (!alive.expired())
        put(ScanInitial {});
}

QCoro::Task<> ScanBloc::close()
{
    closing_ = true;
    cooldownTimer_.stop();
    const auto alive = lifetime();
    co_await camera_.dispose();
    if (alive.expired())
        co_return;
    co_await camera_.cleanupTempImages();
    if (alive.expired())
        co_return;
    Bloc::close();
    qCDebug(lcScan) << "scanner closed";
}

} // namespace norvind::app
