#include "forum/screens/comments_screen_controller.h"

#include "records/forum/ownership.h"
#include "repositories/firestore_repository.h"
#include "utils/globals.h"
#include "utils/utils.h"

#include <toolkit/localization.h>

#include <QPointer>

namespace norvind::app {

namespace {

QString signedInEmail()
{
    const auto &user = session().signedInUser;
    return user ? user->email : QString();
}

CommentRow rowOf(const Comment &c, const CommentsState &state)
{
    const QString me = signedInEmail();
    CommentRow row;
    row.id = c.id;
    row.parentCommentId = c.parentCommentId.value_or(QString());
    row.author = c.author.value_or(QString());
    row.content = c.content.value_or(QString());
    row.age = c.createdAt ? TimeUtils::formatTimeAgo(c.createdAt->toLocalTime()) : QString();
    row.authorEmail = c.authorEmail.value_or(QString());
    row.nbReplies = int(c.nbReplies);
    row.showsRespond = !isSameAuthor(me, row.authorEmail);
    row.canDelete = canDeleteContent(session().isAdmin, me, row.authorEmail);
    if (c.parentCommentId)
        return row;
    for (const Comment &reply : c.replies.value_or(QList<Comment> {}))
        row.replies.append(QVariant::fromValue(rowOf(reply, state)));
    row.showsRepliesLink = CommentsState::showsRepliesLink(c);
    row.showsMoreRepliesLink = state.showsMoreRepliesLink(c);
    row.repliesLoading = state.repliesLoading.contains(c.id);
    return row;
}

} // namespace

CommentsScreenController::CommentsScreenController(QObject *parent)
    : QObject(parent)
{
    // Busy lasts until the control is idle again, 2 s after the outcome.
    sendButton_.setResetDelay(kResetDelayMs);
    connect(&sendButton_, &SendButtonController::returnedToIdle, this, [this] {
        busy_ = false;
        Q_EMIT sendChanged();
    });
}

CommentsScreenController::~CommentsScreenController()
{
    if (cubit_)
        cubit_->close();
}

void CommentsScreenController::setPostId(const QString &postId)
{
    if (cubit_ || postId.isEmpty())
        return;
    postId_ = postId;
    cubit_ = std::make_unique<CommentsCubit>(postId);
    sub_ = cubit_->listen([this](const CommentsState &state) { onState(state); });
    Q_EMIT postIdChanged();
    onState(cubit_->state());
    fetchComments();
}

bool CommentsScreenController::isLoading() const
{
    return !cubit_ || cubit_->state().isLoading;
}

bool CommentsScreenController::hasMore() const
{
    return cubit_ && cubit_->hasMore();
}

QString CommentsScreenController::error() const
{
    return cubit_ ? cubit_->state().error : QString();
}

void CommentsScreenController::onState(const CommentsState &state)
{
    QList<CommentRow> rows;
    rows.reserve(state.comments.size());
    for (const Comment &c : state.comments)
        rows.append(rowOf(c, state));
    model_.setRows(rows);
    Q_EMIT stateChanged();
}

void CommentsScreenController::fetchComments()
{
    if (cubit_)
        cubit_->fetchComments();
}

void CommentsScreenController::fetchReplies(const QString &commentId)
{
    if (cubit_)
        cubit_->fetchReplies(commentId);
}

void CommentsScreenController::onRespond(
    const QString &commentId, const QString &parentCommentId, const QString &email)
{
    // Replies are one level deep: answering a reply answers the comment holding it.
    setReplyTarget(parentCommentId.isEmpty() ? commentId : parentCommentId, email);
}

void CommentsScreenController::textEdited(const QString &text)
{
    if (text.isEmpty())
        setReplyTarget(QString(), QString());
}

void CommentsScreenController::setReplyTarget(const QString &target, const QString &address)
{
    replyToAddress_ = address;
    if (target == replyTarget_)
        return;
    replyTarget_ = target;
    Q_EMIT replyTargetChanged();
}

void CommentsScreenController::send(const QString &text)
{
    sendText(text);
}

QCoro::Task<> CommentsScreenController::sendText(QString text)
{
    if (text.isEmpty() || busy_ || !cubit_)
        co_return;
    busy_ = true;
    sendButton_.start();
    Q_EMIT sendChanged();
    const QPointer<CommentsScreenController> self(this);
    // The target of this send: the input may change while it is under way.
    const QString target = replyTarget_;
    // The rules take text only: a comment without an author address is answered with "".
    const QString address = replyToAddress_.isNull() ? QStringLiteral("") : replyToAddress_;
    auto &repository = FirestoreRepository::instance();
    std::optional<Comment> written;
    if (target.isEmpty()) {
        auto adding = repository.addCommentToQuestion(postId_, text);
        written = co_await adding;
    } else {
        auto adding = repository.addResponseToComment(postId_, target, text, address);
        written = co_await adding;
    }
    if (!self)
        co_return;
    if (written) {
        if (target.isEmpty())
            cubit_->addComment(*written);
        else
            cubit_->addSubComment(*written, target);
        sendButton_.success();
        setReplyTarget(QString(), QString());
        Q_EMIT sent();
    } else {
        // The text and the target stay for another try.
        sendButton_.error();
    }
}

void CommentsScreenController::deleteComment(const QString &commentId, const QString &parentCommentId)
{
    runDelete(commentId, parentCommentId);
}

QCoro::Task<> CommentsScreenController::runDelete(QString commentId, QString parentCommentId)
{
    if (!cubit_)
        co_return;
    // The call reports its own failure; the comment then stays.
    auto removing = cubit_->removeComment(commentId, parentCommentId);
    co_await removing;
}

void CommentsScreenController::report(const QString &commentId, const QString &parentCommentId)
{
    runReport(commentId, parentCommentId);
}

QCoro::Task<> CommentsScreenController::runReport(QString commentId, QString parentCommentId)
{
    if (!cubit_)
        co_return;
    auto reporting = cubit_->reportComment(commentId, parentCommentId);
    // A refused report was shown by the repository.
    if (co_await reporting)
        Utils::showSuccess(toolkit::tr(QStringLiteral("reportSent")));
}

} // namespace norvind::app
