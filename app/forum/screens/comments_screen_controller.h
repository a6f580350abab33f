// The comments sheet's side in C++: owns the sheet's CommentsCubit, shows its state as rows, and
// runs the sheet's input: the reply target, sending with its busy time and send-control look,
// deleting and reporting.
#pragma once

#include "forum/bloc/comments_cubit.h"
#include "forum/screens/comment_list_model.h"
#include "ui/send_button_controller.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace norvind::app {

class CommentsScreenController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString postId READ postId WRITE setPostId NOTIFY postIdChanged)
    Q_PROPERTY(norvind::app::CommentListModel *comments READ comments CONSTANT)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY stateChanged)
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY stateChanged)
    Q_PROPERTY(QString error READ error NOTIFY stateChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY sendChanged)
    Q_PROPERTY(norvind::app::SendButtonController *sendButton READ sendButton CONSTANT)
public:
    using SendLook = SendButtonController::Look;
    // The send control's look after an outcome lasts this long, and so does busy.
    static constexpr int kResetDelayMs = 2000;

    explicit CommentsScreenController(QObject *parent = nullptr);
    ~CommentsScreenController() override;

    QString postId() const { return postId_; }
    // The first post id makes the holder and reads the first page; later changes are ignored.
    void setPostId(const QString &postId);
    CommentListModel *comments() { return &model_; }
    bool isLoading() const;
    bool hasMore() const;
    QString error() const;
    QString replyTarget() const { return replyTarget_; }
    QString replyToAddress() const { return replyToAddress_; }
    bool busy() const { return busy_; }
    SendLook sendLook() const { return sendButton_.look(); }
    SendButtonController *sendButton() { return &sendButton_; }
    CommentsCubit *cubit() const { return cubit_.get(); }

    // The next page of comments (the end of the list reached, or a panel it does not fill).
    Q_INVOKABLE void fetchComments();
    // The next page of a comment's replies.
    Q_INVOKABLE void fetchReplies(const QString &commentId);
    // "respond" on a comment or reply: the next send answers the comment (a reply's parent) and
    // its author's address, "" when it has none.
    Q_INVOKABLE void onRespond(
        const QString &commentId, const QString &parentCommentId, const QString &email);
    // An edit that leaves the input empty makes the next send a plain comment again.
    Q_INVOKABLE void textEdited(const QString &text);
    // Sends the input's text as a comment or as a reply to the target; nothing for an empty text
    // or while busy. Only a success clears the input (sent()) and the target.
    Q_INVOKABLE void send(const QString &text);
    // After the confirmation: deletes on the server, then from the sheet.
    Q_INVOKABLE void deleteComment(const QString &commentId, const QString &parentCommentId);
    // "reportSent" once the report is written; the error otherwise.
    Q_INVOKABLE void report(const QString &commentId, const QString &parentCommentId);

    // The task behind send(), for tests.
    QCoro::Task<> sendText(QString text);

Q_SIGNALS:
    void postIdChanged();
    void stateChanged();
    void replyTargetChanged();
    void sendChanged();
    // The send succeeded: the input is cleared and loses the focus.
    void sent();

private:
    void onState(const CommentsState &state);
    void setReplyTarget(const QString &target, const QString &address);
    QCoro::Task<> runReport(QString commentId, QString parentCommentId);
    QCoro::Task<> runDelete(QString commentId, QString parentCommentId);

    QString postId_;
    std::unique_ptr<CommentsCubit> cubit_;
    toolkit::Subscription sub_;
    CommentListModel model_;
    QString replyTarget_;
    QString replyToAddress_;
    bool busy_ = false;
    SendButtonController sendButton_;
};

} // namespace norvind::app
