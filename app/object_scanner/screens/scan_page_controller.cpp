#include "object_scanner/screens/scan_page_controller.h"

#include "utils/utils.h"

#include <QUrl>
#include <cmath>

namespace norvind::app {

namespace {

constexpr int kShownLabels = 5;

QString percent(double score)
{
    return QString::number(std::lround(score * 100)) + QLatin1Char('%');
}

} // namespace

ScanPageController::ScanPageController(QObject *parent)
    : ScanPageController(std::make_unique<ScanBloc>(), parent)
{ }

ScanPageController::ScanPageController(std::unique_ptr<ScanBloc> bloc, QObject *parent)
    : QObject(parent)
    , bloc_(std::move(bloc))
{
    sub_ = bloc_->listen([this](const ScanState &) { onState(); });
}

ScanPageController::~ScanPageController()
{
    sub_.cancel();
    bloc_->stopCamera();
    // The holder outlives the page until its camera is released and its photos are deleted.
    [](std::unique_ptr<ScanBloc> bloc) -> QCoro::Task<> {
        QCoro::Task<> closing = bloc->close();
        co_await closing;
    }(std::move(bloc_));
}

void ScanPageController::start()
{
    if (std::exchange(started_, true))
        return;
    checkPermission();
}

void ScanPageController::windowVisibilityChanged(QWindow::Visibility visibility)
{
    const bool shown = visibility != QWindow::Minimized && visibility != QWindow::Hidden;
    if (shown == std::exchange(windowShown_, shown) || !started_ || bloc_->isClosed())
        return;
    if (shown)
        bloc_->add(ScanCheckPermission {});
    else
        bloc_->add(ScanDisposeCamera {});
}

void ScanPageController::setVideoOutput(QObject *output)
{
    if (videoOutput_ == output)
        return;
    videoOutput_ = output;
    if (auto controller = bloc_->cameraController())
        controller->setVideoOutput(output);
    Q_EMIT videoOutputChanged();
}

void ScanPageController::onState()
{
    if (auto controller = bloc_->cameraController())
        controller->setVideoOutput(videoOutput_);
    Q_EMIT stateChanged();
}

ScanPageController::View ScanPageController::view() const
{
    return std::visit(
        [this](const auto &s) {
            using S = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<S, ScanCameraReady>)
                return bloc_->cameraController() && bloc_->isCameraInitialized() ? View::Camera
                                                                                 : View::Initializing;
            else if constexpr (std::is_same_v<S, ScanLoading>)
                return View::Loading;
            else if constexpr (std::is_same_v<S, ScanSuccess>)
                return View::Success;
            else if constexpr (std::is_same_v<S, ScanNoMatch>)
                return View::NoMatch;
            else if constexpr (std::is_same_v<S, ScanError>)
                return View::Error;
            else if constexpr (std::is_same_v<S, ScanPermissionDenied>)
                return View::PermissionDenied;
            else
                return View::Initializing;
        },
        bloc_->state());
}

bool ScanPageController::showsRefresh() const
{
    const View v = view();
    return v == View::Error || v == View::NoMatch || v == View::Success;
}

bool ScanPageController::isFlashOn() const
{
    const auto *ready = std::get_if<ScanCameraReady>(&bloc_->state());
    return ready && ready->isFlashOn;
}

int ScanPageController::cooldownSeconds() const
{
    const auto *ready = std::get_if<ScanCameraReady>(&bloc_->state());
    return ready ? ready->cooldownSeconds : 0;
}

QString ScanPageController::message() const
{
    if (const auto *loading = std::get_if<ScanLoading>(&bloc_->state()))
        return loading->message;
    if (const auto *error = std::get_if<ScanError>(&bloc_->state()))
        return error->message;
    return {};
}

bool ScanPageController::isPermanentlyDenied() const
{
    const auto *denied = std::get_if<ScanPermissionDenied>(&bloc_->state());
    return denied && denied->isPermanentlyDenied;
}

QUrl ScanPageController::imageUrl() const
{
    if (const auto *success = std::get_if<ScanSuccess>(&bloc_->state()))
        return QUrl::fromLocalFile(success->imagePath);
    if (const auto *noMatch = std::get_if<ScanNoMatch>(&bloc_->state()))
        return QUrl::fromLocalFile(noMatch->imagePath);
    return {};
}

QStringList ScanPageController::labelChips() const
{
    QStringList chips;
    if (const auto *success = std::get_if<ScanSuccess>(&bloc_->state())) {
        for (const auto &label : success->labels.mid(0, kShownLabels))
            chips.append(label.text + QStringLiteral(" (") + percent(label.score) + QLatin1Char(')'));
    } else if (const auto *noMatch = std::get_if<ScanNoMatch>(&bloc_->state())) {
        for (const auto &label : noMatch->labels.mid(0, kShownLabels))
            chips.append(label.text);
    }
    return chips;
}

ScanEntryRow ScanPageController::entryRow(const DictEntry &entry)
{
    return { entry.id, Utils::parseHtmlString(entry.che), Utils::parseHtmlString(entry.ru),
        entry.matchedLabel, percent(entry.score) };
}

ScanEntryRow ScanPageController::bestMatch() const
{
    const auto *success = std::get_if<ScanSuccess>(&bloc_->state());
    return success ? entryRow(success->bestMatch) : ScanEntryRow();
}

QList<ScanEntryRow> ScanPageController::alternatives() const
{
    QList<ScanEntryRow> out;
    if (const auto *success = std::get_if<ScanSuccess>(&bloc_->state())) {
        for (const auto &entry : success->alternatives)
            out.append(entryRow(entry));
    }
    return out;
}

QRectF ScanPageController::guideSquare(qreal width, qreal height)
{
    const qreal side = 0.7 * std::min(width, height);
    return { width / 2 - side / 2, height / 2 - side / 2, side, side };
}

} // namespace norvind::app
