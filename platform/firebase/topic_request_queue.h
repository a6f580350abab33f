// The topic requests of a messaging client, carried out one at a time.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

namespace norvind::firebase {

class FirebaseMessaging;

// Topic requests carried out one after the other in the order they were asked, each once the one
// before it has ended, so a later change never overtakes an earlier one. A failing request is
// logged and the next one goes on.
class TopicRequestQueue : public QObject {
    Q_OBJECT
public:
    explicit TopicRequestQueue(FirebaseMessaging &messaging, QObject *parent = nullptr);
    void subscribe(const QString &topic) { enqueue(topic, true); }
    void unsubscribe(const QString &topic) { enqueue(topic, false); }
    bool isIdle() const { return !running_; }
    // Resolves once every request asked so far has ended.
    QCoro::Task<> whenIdle();

Q_SIGNALS:
    void idle();

private:
    struct Request {
        QString topic;
        bool subscribe = true;
    };
    void enqueue(const QString &topic, bool subscribe);
    QCoro::Task<> run();
    FirebaseMessaging &messaging_;
    QList<Request> pending_;
    bool running_ = false;
};

} // namespace norvind::firebase
