// The application's start: platform implementations, the awaited set-up steps and the root.
#pragma once

#include <QString>
#include <functional>
#include <qcoro/qcorotask.h>
#include <vector>

namespace norvind::engine {
class Engine;
}

namespace norvind::app {

struct PlatformImplementation {
    QString name;
    std::function<void()> registerWith;
};
// The desktop implementations in their order.
std::vector<PlatformImplementation> platformImplementations();
// Runs each registration; a failing one prints its line and is skipped. Returns the lines printed.
QStringList registerGuarded(const std::vector<PlatformImplementation> &impls);
void registerPlatformImplementations(engine::Engine *engine);

// Runs main without waiting for it; a failing step is reported to the engine.
void startMain(engine::Engine *engine);
// The set-up steps in order, then _launchApp. Throws StartupError naming the failed step.
QCoro::Task<> appMain(engine::Engine *engine);

class StartupError : public std::runtime_error {
public:
    StartupError(QString step, const QString &cause)
        : std::runtime_error(cause.toStdString())
        , step_(std::move(step))
    { }
    const QString &step() const { return step_; }

private:
    QString step_;
};

// The supported locales, the fall-back and the translation folder under the assets.
inline const QStringList kSupportedLocales
    = { QStringLiteral("en"), QStringLiteral("ru"), QStringLiteral("fr"), QStringLiteral("no") };
inline const QString kFallbackLocale = QStringLiteral("ru");

// Pops the root navigator when it can (the Escape key's action); true when it popped.
bool handleEscape();

} // namespace norvind::app
