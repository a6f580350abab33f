// The view controller a host window creates: it owns the engine and its view for the window's lifetime.
#pragma once

#include "engine/engine.h"

#include <cstdint>
#include <memory>
#include <optional>

class QWindow;

namespace norvind::engine {

// A top-level window message as the host passes it on.
struct WindowMessage {
    unsigned int message = 0;
    std::uintptr_t wParam = 0;
    std::intptr_t lParam = 0;
};

class ViewController {
public:
    // Starts the engine with a view of the given size and runs the application of the project.
    // engine() and view() are null when the engine could not start.
    ViewController(int width, int height, const ProjectDescription &project);
    ~ViewController();
    ViewController(const ViewController &) = delete;
    ViewController &operator=(const ViewController &) = delete;

    Engine *engine() const { return engine_.get(); }
    QWindow *view() const;
    void forceRedraw();
    // Offers a top-level window message to the engine; a value when the engine handled it.
    std::optional<std::intptr_t> handleTopLevelWindowProc(const WindowMessage &msg);

private:
    std::unique_ptr<Engine> engine_;
};

} // namespace norvind::engine
