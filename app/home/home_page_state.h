// The home tab's state: the banner flag (from the "showBanner" preference) and the routing of the
// push messages the user opens while the home tab is shown, or that launched the program.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <optional>

namespace norvind::firebase {
class FirebaseMessaging;
}

namespace norvind::app {

class HomePageState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // True: both banners in a carousel; false: the video banner alone.
    Q_PROPERTY(bool showBanner READ showBanner WRITE setShowBanner NOTIFY showBannerChanged)
public:
    explicit HomePageState(QObject *parent = nullptr);
    ~HomePageState() override;

    bool showBanner() const { return showBanner_; }
    void setShowBanner(bool value);
    // The promotional banner's removal: remembered in the preferences for good, and gone at once.
    Q_INVOKABLE void hideBannerForGood();

    // Routes the launching message, then each message the user opens while this state lives. Runs
    // its set-up once per state; without a messaging service it does nothing.
    Q_INVOKABLE void setupInteractedMessage();
    // The route a message's data opens, none when it opens nothing. A post id becomes one
    // percent-encoded path segment.
    static std::optional<QString> routeForMessage(const QVariantMap &data);
    // Pushes the route of a message, if it has one.
    void handleMessage(const QVariantMap &data);

    // The messaging service the state listens to (the app's by default; tests).
    static void setMessagingOverride(firebase::FirebaseMessaging *messaging);

Q_SIGNALS:
    void showBannerChanged();

private:
    QCoro::Task<> listen();

    bool showBanner_ = false;
    bool listening_ = false;
    QPointer<firebase::FirebaseMessaging> messaging_;
    QMetaObject::Connection opened_;
};

} // namespace norvind::app
