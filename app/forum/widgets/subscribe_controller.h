// The forum's bell: the device's subscription to the forum's push-message topic "chechen", after
// making sure notifications are allowed, remembered under "forumSubscribed".
#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

namespace norvind::app {

class SubscribeController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool subscribed READ subscribed NOTIFY subscribedChanged)
public:
    static constexpr const char *kTopic = "chechen";

    // Reads the stored choice (absent: not subscribed).
    explicit SubscribeController(QObject *parent = nullptr);

    bool subscribed() const { return subscribed_; }
    bool updating() const { return updating_; }

    // Flips the bell at once and applies the new choice; ignored while a change is applied. A
    // refusal (with its message) or a failure puts the bell back to the stored choice.
    Q_INVOKABLE void press();
    QCoro::Task<> pressTask();

Q_SIGNALS:
    void subscribedChanged();
    void updatingChanged();

private:
    QCoro::Task<> updateSubscription(bool value);
    void setSubscribed(bool value);
    static bool storedChoice();

    bool subscribed_ = false;
    bool updating_ = false;
};

} // namespace norvind::app
