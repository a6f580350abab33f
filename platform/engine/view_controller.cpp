#include "engine/view_controller.h"

#include "engine/logging.h"

#include <QDebug>
#include <QQuickWindow>

namespace norvind::engine {

ViewController::ViewController(int width, int height, const ProjectDescription &project)
{
    auto engine = std::make_unique<Engine>(project);
    if (!engine->start(width, height))
        return;
    if (!engine->runApplication()) {
        qCWarning(lcEngine).noquote() << engine->startupError();
        return;
    }
    engine_ = std::move(engine);
}

ViewController::~ViewController() = default;

QWindow *ViewController::view() const
{
    return engine_ ? engine_->window() : nullptr;
}

void ViewController::forceRedraw()
{
    if (engine_)
        engine_->forceRedraw();
}

std::optional<std::intptr_t> ViewController::handleTopLevelWindowProc(const WindowMessage &)
{
    // The Qt Quick view receives its own input through Qt; nothing of the top-level window's
    // messages is taken here.
    return std::nullopt;
}

} // namespace norvind::engine
