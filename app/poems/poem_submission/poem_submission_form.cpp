/*
 * Runs a poem submission from the sheet's fields. send() checks the title and text, marks the form
 * busy and starts the button. It then either uploads the chosen recording to storage under a fresh
 * unique name and writes the poem's document with its download link, or writes the document with a
 * null link. A written document sets succeeded_, shows the button's success look and, two seconds
 * later, emits finished with a snack bar; each failure shows the error look, and the
 * returnedToIdle connection then clears busy_. The upload steps re-check a QPointer to the form
 * after they await.
 */
#include "poems/poem_submission/poem_submission_form.h"

#include "poems/poem_texts.h"
#include "utils/globals.h"
#include "utils/utils.h"

#include <firebase/firestore.h>
#include <firebase/storage.h>
#include <toolkit/localization.h>

#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <QUuid>

namespace norvind::app {

namespace {

// One delay for both the button's return to idle after an error and the pause before the sheet
// closes after a success, two seconds.
constexpr int kResetDelayMs = 2000;

// A storage failure of a known kind, with its text.
QString failureText(const std::exception &e)
{
    // The fixed prefix is joined with no space to what the exception reports, and the snack bar
    // shows the result as it is.
    return QStringLiteral("Error:") + QString::fromUtf8(e.what());
}

// Deletes an uploaded recording and swallows any failure of the deletion, so the caller goes on to
// its own error handling either way.
QCoro::Task<> removeQuietly(firebase::StorageReference ref)
{
    try {
        auto removing = ref.remove();
        co_await removing;
    } catch (...) {
        // The document is what lists a recording: an orphan left here is never shown.
    }
}

} // namespace

PoemSubmissionForm::PoemSubmissionForm(QObject *parent)
    : QObject(parent)
{
    sendButton_.setResetDelay(kResetDelayMs);
    // An error look returns to idle after 2 s, and the button is usable again; after a success it
    // stays busy until the sheet closes.
    connect(&sendButton_, &SendButtonController::returnedToIdle, this, [this] {
        if (!succeeded_)
            setBusy(false);
    });
}

// All five fields are stored and signalled at once; nothing is checked until sendTask runs.
void PoemSubmissionForm::setFields(const QString &title, const QString &author, const QString &socialLink,
    const QString &content, const QString &reader)
{
    title_ = title;
    author_ = author;
    socialLink_ = socialLink;
    content_ = content;
    reader_ = reader;
    Q_EMIT fieldsChanged();
}

void PoemSubmissionForm::chooseFile(const QUrl &file)
{
    // A local file URL gives its path; any other URL is kept as its full text.
    const QString path = file.isLocalFile() ? file.toLocalFile() : file.toString();
    // An empty choice leaves the earlier file in place.
    if (path.isEmpty())
        return;
    chosenFile_ = path;
    // Only the name is shown, and sendTask decides whether to upload by this name, which clearFile
    // empties together with the path.
    chosenFileName_ = QFileInfo(path).fileName();
    Q_EMIT fileChanged();
}

void PoemSubmissionForm::clearFile()
{
    chosenFile_.clear();
    chosenFileName_.clear();
    Q_EMIT fileChanged();
}

QString PoemSubmissionForm::titleHint()
{
    QString hint = toolkit::tr(QStringLiteral("nameOfPoem"));
    hint.replace(QChar(0x04CF), QLatin1Char('l'));
    return hint + QLatin1Char('*');
}

void PoemSubmissionForm::send()
{
    // The returned task is dropped; the button and the busy flag report how it goes.
    sendTask();
}

QCoro::Task<> PoemSubmissionForm::sendTask()
{
    // A second press while a submission runs, or while its error look lasts, is ignored, since
    // busy_ stays true until the button returns to idle.
    if (busy_)
        co_return;
    // A title of blanks counts as filled; an empty text is refused like an empty title.
    titleError_ = title_.isEmpty();
    contentError_ = content_.isEmpty();
    // Emitted on each press, so the marks of fields filled since the last press are cleared too.
    Q_EMIT validationChanged();
    if (titleError_ || contentError_) {
        // A refused form never becomes busy; only the button's error look shows.
        fail();
        co_return;
    }
    setBusy(true);
    sendButton_.start();
    if (!chosenFileName_.isEmpty()) {
        auto uploading = uploadFile();
        co_await uploading;
    } else {
        auto uploading = uploadWithoutFile();
        co_await uploading;
    }
}

QCoro::Task<> PoemSubmissionForm::uploadFile()
{
    QPointer<PoemSubmissionForm> self = this;
    const QFileInfo file(chosenFile_);
    // A path that is gone or unreadable fails before anything is uploaded, with the path in the
    // snack bar.
    if (!file.isFile() || !file.isReadable()) {
        Utils::showError(QStringLiteral("Error:") + chosenFile_);
        fail();
        co_return;
    }
    // The limit is 10 * 1024 * 1024 = 10485760 bytes, the same as the cache's download limit; an
    // oversized file gets its own message and resetLoadingButton instead of the error look.
    if (file.size() > kMaxRecordingBytes) {
        Utils::showError(QStringLiteral("10MB MAXIMUM"));
        resetLoadingButton();
        co_return;
    }
    firebase::StorageReference ref;
    bool uploaded = false;
    bool written = false;
    try {
        // Inside the try, so a failure while building the reference ends like any later failure.
        ref = firebase::FirebaseStorage::instance()
                  .ref(QStringLiteral("poems"))
                  .child(QUuid::createUuid().toString(QUuid::WithoutBraces));
        auto putting = ref.putFile(file.absoluteFilePath());
        const firebase::TaskSnapshot snapshot = co_await putting;
        // A finished put that did not succeed leaves uploaded false: no link is asked for, nothing
        // is removed, and the form fails.
        uploaded = snapshot.state == firebase::TaskState::Success;
        if (uploaded && self) {
            auto asking = ref.getDownloadURL();
            const QUrl link = co_await asking;
            // Checked again after the second await; a form gone by now leaves written false, so
            // the uploaded recording is removed.
            if (self) {
                auto writing = self->uploadToFirestore(link.toString());
                co_await writing;
                // Reached only after the document write returned; an exception from the link
                // request or the write lands in the catch below with written false.
                written = true;
            }
        }
    } catch (const std::exception &) {
        written = false;
    }
    // An uploaded recording with no written document is deleted, even when the form itself is
    // gone, so no stored object lacks a document.
    if (uploaded && !written) {
        auto removing = removeQuietly(ref);
        co_await removing;
    }
    // No text is shown on this path, unlike uploadWithoutFile: only the button's error look.
    if (self && !written)
        self->fail();
}

QCoro::Task<> PoemSubmissionForm::uploadWithoutFile()
{
    QPointer<PoemSubmissionForm> self = this;
    QString error;
    try {
        auto writing = uploadToFirestore(QVariant::fromValue(nullptr));
        co_await writing;
        // Success needs nothing more here: uploadToFirestore already set the success look.
        co_return;
    } catch (const std::exception &e) {
        error = failureText(e);
    }
    // A form gone meanwhile shows nothing.
    if (!self)
        co_return;
    Utils::showError(error);
    fail();
}

QCoro::Task<> PoemSubmissionForm::uploadToFirestore(QVariant mediaLink)
{
    QPointer<PoemSubmissionForm> self = this;
    // Without a signed-in user, the publisher name and email are stored empty.
    const auto &user = session().signedInUser;
    const QVariant none = QVariant::fromValue(nullptr);
    // Each document starts unapproved, with zero likes and no category; the text goes in its
    // stored form, and an empty reader or a missing device token becomes null.
    const firebase::DocumentData data {
        { QStringLiteral("mediaLink"), mediaLink },
        { QStringLiteral("author"), author_ },
        { QStringLiteral("title"), title_ },
        { QStringLiteral("socialLink"), socialLink_ },
        { QStringLiteral("isApproved"), false },
        { QStringLiteral("reader"), reader_.isEmpty() ? none : QVariant(reader_) },
        { QStringLiteral("publisherName"), user ? user->displayName : QString() },
        { QStringLiteral("poemContent"), poem_texts::storedContent(content_) },
        { QStringLiteral("authorEmail"), user ? user->email : QString() },
        { QStringLiteral("deviceToken"),
            session().currentDeviceToken ? QVariant(*session().currentDeviceToken) : none },
        { QStringLiteral("likes"), qint64(0) },
        { QStringLiteral("category"), none },
        { QStringLiteral("date"), QDateTime::currentDateTime() },
    };
    auto adding = firebase::FirebaseFirestore::instance().collection(QStringLiteral("poems")).add(data);
    co_await adding;
    // The document stays written even when the sheet closed meanwhile; only the form's own state
    // is skipped.
    if (!self)
        co_return;
    // With succeeded_ set, the returnedToIdle handler leaves busy_ true, so the same form cannot
    // be sent twice.
    succeeded_ = true;
    sendButton_.success();
    goToPreviousPageAfterSomeTime();
}

void PoemSubmissionForm::setBusy(bool busy)
{
    // Signals only on a real change.
    if (busy == busy_)
        return;
    busy_ = busy;
    Q_EMIT busyChanged();
}

void PoemSubmissionForm::fail()
{
    sendButton_.error(); // back to idle after 2 s, which frees the form
}

void PoemSubmissionForm::resetLoadingButton()
{
    // Tied to this form: a sheet closed meanwhile has nothing left to reset.
    QTimer::singleShot(kResetDelayMs, this, [this] {
        // The button returns to its idle look without passing through the error look, and the form
        // is usable again.
        sendButton_.reset();
        setBusy(false);
    });
}

void PoemSubmissionForm::goToPreviousPageAfterSomeTime()
{
    // Only a sheet still open is closed (the form goes with its sheet).
    QTimer::singleShot(kResetDelayMs, this, [this] {
        // finished goes first, so the sheet closes as the success snack bar appears.
        Q_EMIT finished();
        Utils::showSuccess(toolkit::tr(QStringLiteral("poemSentToVerification")));
    });
}

} // namespace norvind::app
