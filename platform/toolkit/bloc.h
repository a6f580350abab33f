// State holders: Cubit (emits states directly) and Bloc (events handled by registered handlers).
// An event's handler starts at once and several may run at the same time; a state equal to the
// current one is not emitted; an error escaping a handler ends only that handler.
#pragma once

#include <toolkit/logging.h>

#include <QDebug>
#include <QPointer>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <typeindex>
#include <utility>
#include <variant>

namespace norvind::toolkit {

// A handle that stops a listener when reset or destroyed.
class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel)
        : cancel_(std::move(cancel))
    { }
    Subscription(Subscription &&o) noexcept
        : cancel_(std::exchange(o.cancel_, nullptr))
    { }
    Subscription &operator=(Subscription &&o) noexcept
    {
        if (this != &o) {
            cancel();
            cancel_ = std::exchange(o.cancel_, nullptr);
        }
        return *this;
    }
    ~Subscription() { cancel(); }
    void cancel()
    {
        if (auto c = std::exchange(cancel_, nullptr))
            c();
    }

private:
    std::function<void()> cancel_;
};

template <typename State> class Cubit {
public:
    using Listener = std::function<void(const State &)>;

    explicit Cubit(State initial)
        : state_(std::move(initial))
        , core_(std::make_shared<Core>())
    { }
    virtual ~Cubit() { core_->closed = true; }
    Cubit(const Cubit &) = delete;
    Cubit &operator=(const Cubit &) = delete;

    const State &state() const { return state_; }
    bool isClosed() const { return core_->closed; }

    // Tells the listener of every state emitted from now on.
    [[nodiscard]] Subscription listen(Listener listener)
    {
        const int id = core_->nextId++;
        core_->listeners.emplace(id, std::move(listener));
        std::weak_ptr<Core> weak = core_;
        return Subscription([weak, id] {
            if (auto c = weak.lock())
                c->listeners.erase(id);
        });
    }

    void close() { core_->closed = true; }

    void emit(State next)
    {
        if (core_->closed)
            return;
        if (next == state_)
            return;
        state_ = std::move(next);
        onChange(state_);
        // Copies: a listener may add or remove listeners, or destroy this holder.
        const std::shared_ptr<Core> core = core_;
        const State snapshot = state_;
        const auto listeners = core->listeners;
        for (const auto &[id, l] : listeners) {
            if (core->closed)
                break;
            if (core->listeners.count(id))
                l(snapshot);
        }
    }

protected:
    // Hook for subclasses (persistence) after a new state was taken.
    virtual void onChange(const State &) { }

    struct Core {
        bool closed = false;
        int nextId = 0;
        std::map<int, Listener> listeners;
    };

private:
    State state_;
    std::shared_ptr<Core> core_;

protected:
    // Lets handler coroutines know whether the holder still exists when they resume.
    std::weak_ptr<void> lifetime() const { return core_; }
};

// Events are a std::variant of event types; on<E>() binds one handler per type.
template <typename Event, typename State> class Bloc : public Cubit<State> {
public:
    using Cubit<State>::Cubit;

    void add(Event event)
    {
        if (this->isClosed())
            return;
        auto it = handlers_.find(std::type_index(
            std::visit([](const auto &e) -> const std::type_info & { return typeid(e); }, event)));
        if (it == handlers_.end()) {
            qCWarning(lcToolkit) << "No handler registered for an event of" << typeid(*this).name();
            return;
        }
        // Runs at once up to its first suspension; the task is not awaited.
        run(it->second, std::move(event));
    }

protected:
    template <typename E> void on(std::function<QCoro::Task<>(const E &)> handler)
    {
        handlers_[std::type_index(typeid(E))]
            = [h = std::move(handler)](const Event &ev) { return h(std::get<E>(ev)); };
    }

private:
    using Handler = std::function<QCoro::Task<>(const Event &)>;

    static QCoro::Task<> run(Handler handler, Event event)
    {
        try {
            QCoro::Task<> task = handler(event); // Named awaits (GCC 12): docs/ARCHITECTURE.md.
            co_await task;
        } catch (const std::exception &e) {
            reportFailure(e.what());
        } catch (...) {
            reportFailure(nullptr);
        }
    }

    // Outside the coroutine: a logging statement's local would otherwise become a field of the
    // coroutine's frame, whose type GCC then warns about.
    static void reportFailure(const char *reason)
    {
        if (reason)
            qCWarning(lcToolkit).noquote() << "An event handler failed:" << reason;
        else
            qCWarning(lcToolkit) << "An event handler failed.";
    }

    std::map<std::type_index, Handler> handlers_;
};

} // namespace norvind::toolkit
