#include "models/change_notifier.h"

namespace norvind::app {

toolkit::Subscription ChangeNotifier::addListener(Listener listener)
{
    const int id = core_->nextId++;
    core_->listeners.emplace(id, std::move(listener));
    std::weak_ptr<Core> weak = core_;
    return toolkit::Subscription([weak, id] {
        if (auto c = weak.lock())
            c->listeners.erase(id);
    });
}

void ChangeNotifier::notifyListeners()
{
    // Copy: a listener may add or remove listeners; one removed meanwhile is not called.
    const auto core = core_;
    const auto listeners = core->listeners;
    for (const auto &[id, listener] : listeners)
        if (core->listeners.count(id))
            listener();
}

} // namespace norvind::app
