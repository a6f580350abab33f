// The poem submission sheet's form: its fields, the chosen recording, the send button's look and
// the submission. A recording goes to object storage under a unique name in "poems/" (a title would
// let one upload replace another poem's recording); the poem's document waits for approval. A
// recording whose document could not be written is deleted again.
#pragma once

#include "ui/send_button_controller.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

namespace norvind::app {

class PoemSubmissionForm : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString title MEMBER title_ NOTIFY fieldsChanged)
    Q_PROPERTY(QString author MEMBER author_ NOTIFY fieldsChanged)
    Q_PROPERTY(QString socialLink MEMBER socialLink_ NOTIFY fieldsChanged)
    Q_PROPERTY(QString content MEMBER content_ NOTIFY fieldsChanged)
    Q_PROPERTY(QString reader MEMBER reader_ NOTIFY fieldsChanged)
    Q_PROPERTY(QString chosenFileName READ chosenFileName NOTIFY fileChanged)
    Q_PROPERTY(bool titleError READ titleError NOTIFY validationChanged)
    Q_PROPERTY(bool contentError READ contentError NOTIFY validationChanged)
    // The send button's look, which the form moves.
    Q_PROPERTY(norvind::app::SendButtonController *sendButton READ sendButton CONSTANT)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(QString titleHint READ titleHint CONSTANT)
public:
    using SendState = SendButtonController::Look;
    static constexpr qint64 kMaxRecordingBytes = qint64(10) * 1024 * 1024;

    explicit PoemSubmissionForm(QObject *parent = nullptr);

    QString chosenFile() const { return chosenFile_; }
    QString chosenFileName() const { return chosenFileName_; }
    bool titleError() const { return titleError_; }
    bool contentError() const { return contentError_; }
    SendButtonController *sendButton() { return &sendButton_; }
    SendState sendState() const { return sendButton_.look(); }
    bool busy() const { return busy_; }

    void setFields(const QString &title, const QString &author, const QString &socialLink,
        const QString &content, const QString &reader);

    // The file dialog's choice (a local file address or path).
    Q_INVOKABLE void chooseFile(const QUrl &file);
    Q_INVOKABLE void clearFile();
    Q_INVOKABLE void send();
    // The title field's hint: "nameOfPoem" with "ӏ" as "l", and "*".
    static QString titleHint();

    // The task behind send() (none when the press is refused), for tests.
    QCoro::Task<> sendTask();

Q_SIGNALS:
    void fieldsChanged();
    void fileChanged();
    void validationChanged();
    void busyChanged();
    // Two seconds after a success: the sheet closes.
    void finished();

private:
    QCoro::Task<> uploadFile();
    QCoro::Task<> uploadWithoutFile();
    QCoro::Task<> uploadToFirestore(QVariant mediaLink);
    void setBusy(bool busy);
    void resetLoadingButton();
    void goToPreviousPageAfterSomeTime();
    void fail();

    QString title_, author_, socialLink_, content_, reader_;
    QString chosenFile_, chosenFileName_;
    bool titleError_ = false;
    bool contentError_ = false;
    bool busy_ = false;
    bool succeeded_ = false;
    SendButtonController sendButton_;
};

} // namespace norvind::app
