// The splash's steps: load the user's data while the splash shows for at least 1.5 s, then replace
// the gate by the tab shell once, and tell of a failed load.
#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>

namespace norvind::app {

inline constexpr std::chrono::milliseconds kSplashMinimum { 1500 };

class SplashController : public QObject {
    Q_OBJECT
    QML_ELEMENT
public:
    using Step = std::function<QCoro::Task<bool>()>;
    using Delay = std::function<QCoro::Task<>()>;

    explicit SplashController(QObject *parent = nullptr);
    bool navigated() const { return navigated_; }
    bool loadFailed() const { return loadFailed_; }

    // The splash's start (not awaited by the view).
    Q_INVOKABLE void start();

    // Replaceable steps (tests): the user-data load and the minimum wait.
    static void setLoader(Step loader);
    static void setDelay(Delay delay);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> initApp();
    QCoro::Task<> initUserInfo();
    bool navigated_ = false;
    bool loadFailed_ = false;
    bool started_ = false;
};

} // namespace norvind::app
