/*
 * Runs the splash's start-up once per controller: the user-data load and a minimum wait run side
 * by side, then the view is replaced by "/tab" a single time, and a failed load shows the
 * no-connection snackbar after that. The load and the wait can be swapped through process-wide
 * slots that every controller shares. Views read navigated and loadFailed, and are told of changes
 * by changed.
 */
#include "splash/splash_controller.h"

#include "bottom_navigation/bloc/tab/user_info_loader.h"
#include "routes/app_router.h"
#include "utils/utils.h"

#include <QPointer>
#include <qcoro/qcorotimer.h>

namespace norvind::app {

namespace {
SplashController::Step &loader()
{
    // One slot for the whole process, so a loader set once applies to every controller made after
    // it.
    static SplashController::Step s;
    return s;
}
SplashController::Delay &delay()
{
    static SplashController::Delay d;
    return d;
}
} // namespace

SplashController::SplashController(QObject *parent)
    : QObject(parent)
{ }

void SplashController::setLoader(Step l)
{
    loader() = std::move(l);
}
void SplashController::setDelay(Delay d)
{
    delay() = std::move(d);
}

void SplashController::start()
{
    // A second start is ignored, so the load and the navigation never run twice.
    if (started_)
        return;
    started_ = true;
    initApp();
}

QCoro::Task<> SplashController::initApp()
{
    // The object can be destroyed while the coroutine is suspended; the guard shows that
    // afterwards.
    QPointer<SplashController> self(this);
    // Both start at once: the splash lasts at least the minimum and as long as the load.
    QCoro::Task<> load = initUserInfo();
    QCoro::Task<> wait = delay() ? delay()() : QCoro::sleepFor(kSplashMinimum);
    // The total is the longer of the two: a 400 ms load still shows the splash for 1500 ms, and a
    // 3 s load shows it for 3 s.
    co_await load;
    co_await wait;
    if (!self || self->navigated_)
        co_return;
    self->navigated_ = true;
    // Read into a local because the replacement below destroys this object.
    const bool failed = self->loadFailed_;
    Q_EMIT self->changed();
    // The replacement removes the splash (and this object with it).
    goRouter().replace(QStringLiteral("/tab"));
    if (failed)
        Utils::showNoInternetConnectionSnackbar();
}

QCoro::Task<> SplashController::initUserInfo()
{
    QPointer<SplashController> self(this);
    bool failed = false;
    // A thrown error and a false result both count as a failed load.
    try {
        // Named awaits (GCC 12): docs/ARCHITECTURE.md.
        QCoro::Task<bool> task = loader() ? loader()() : getUserInfo();
        const bool loaded = co_await task;
        failed = !loaded;
    } catch (...) {
        failed = true;
    }
    if (self) {
        self->loadFailed_ = failed;
        Q_EMIT self->changed();
    }
}

} // namespace norvind::app
