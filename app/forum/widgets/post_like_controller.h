// The like control of a post card: its own count (taken from the post once), the device's memory
// of the like under "liked_" + post id, and the server's count moved by one per tap. The server's
// answer decides: it holds one like per user, so a like given on another device shows here as soon
// as the server names it, and a write that fails puts the heart and the count back.
#pragma once

#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

namespace norvind::app {

class PostLikeController : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    // Set once, when the control is made.
    Q_PROPERTY(QString postId MEMBER postId_ NOTIFY changed)
    Q_PROPERTY(int initialLikes READ likeCountForViews WRITE setInitialLikes NOTIFY changed)
    Q_PROPERTY(bool liked READ liked NOTIFY changed)
    Q_PROPERTY(int likeCount READ likeCountForViews NOTIFY changed)
public:
    explicit PostLikeController(QObject *parent = nullptr);

    // The post's id and its count when the control is made; reads the stored like.
    void start(const QString &postId, qint64 likes);
    void classBegin() override { }
    void componentComplete() override { start(postId_, likeCount_); }
    // The count shows at once, before the stored like is read.
    void setInitialLikes(int likes)
    {
        likeCount_ = likes;
        Q_EMIT changed();
    }
    bool liked() const { return liked_; }
    qint64 likeCount() const { return likeCount_; }
    int likeCountForViews() const { return int(likeCount_); }

    // Flips the like: the count moves by one (never below 0), the flag is stored, and the server's
    // count is raised or lowered (not awaited). The answer to the last tap sets the flag and the
    // count to what the server holds; a failure shows an error and puts back what the server last
    // confirmed.
    Q_INVOKABLE void toggleLikePost();
    // The server write of the last toggle, for tests.
    QCoro::Task<> lastWrite();

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> writeLike(QString postId, bool liked, quint64 tap);
    void show(bool liked, qint64 count);

    QString postId_;
    bool liked_ = false;
    qint64 likeCount_ = 0;
    // What the server last confirmed (or the state at the start), and the number of taps so far.
    bool confirmedLiked_ = false;
    qint64 confirmedCount_ = 0;
    quint64 taps_ = 0;
    std::optional<QCoro::Task<>> write_;
};

} // namespace norvind::app
