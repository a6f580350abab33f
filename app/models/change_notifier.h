// A record that tells its listeners when it changes. Listeners are called synchronously, in the
// order in which they were added, also when the value did not change.
#pragma once

#include <toolkit/bloc.h>

#include <functional>
#include <map>
#include <memory>

namespace norvind::app {

class ChangeNotifier {
public:
    using Listener = std::function<void()>;

    ChangeNotifier()
        : core_(std::make_shared<Core>())
    { }
    virtual ~ChangeNotifier() = default;
    // Listeners belong to one object: records that notify compare by identity and are not copied.
    ChangeNotifier(const ChangeNotifier &) = delete;
    ChangeNotifier &operator=(const ChangeNotifier &) = delete;

    // The listener stays until the subscription is cancelled or destroyed; the subscription may
    // outlive the record.
    [[nodiscard]] toolkit::Subscription addListener(Listener listener);
    std::size_t listenerCount() const { return core_->listeners.size(); }

protected:
    void notifyListeners();

private:
    struct Core {
        int nextId = 0;
        std::map<int, Listener> listeners;
    };
    std::shared_ptr<Core> core_;
};

// A record with a saved flag (a word, an expression, a proverb): the save buttons change the flag
// through changeIsSaved, which tells the listeners, also when the value did not change.
class SavableRecord : public ChangeNotifier {
public:
    bool isSaved = false;

    void changeIsSaved(bool value)
    {
        isSaved = value;
        notifyListeners();
    }

protected:
    explicit SavableRecord(bool isSaved = false)
        : isSaved(isSaved)
    { }
};

} // namespace norvind::app
