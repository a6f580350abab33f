// The state of the language-cleaning screen: the reviewed pairs as a live list of 12 a page,
// newest first; which language is on the front of the cards; and the proposal form, whose two
// texts live as long as the screen, so that they are still there when the form opens again.
#pragma once

#include "ui/live_paged_list.h"
#include "ui/send_button_controller.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

namespace norvind::app {

class CleaningController : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(norvind::app::LivePagedList *list READ list CONSTANT)
    Q_PROPERTY(norvind::app::SendButtonController *button READ button CONSTANT)
    Q_PROPERTY(bool russianFirst READ russianFirst NOTIFY russianFirstChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(QString russianText READ russianText WRITE setRussianText NOTIFY textsChanged)
    Q_PROPERTY(QString chechenText READ chechenText WRITE setChechenText NOTIFY textsChanged)
    Q_PROPERTY(int maxLength READ maxLength CONSTANT)
public:
    explicit CleaningController(QObject *parent = nullptr);

    LivePagedList *list() { return &list_; }
    SendButtonController *button() { return &button_; }
    bool russianFirst() const { return russianFirst_; }
    bool busy() const { return busy_; }
    QString russianText() const { return russianText_; }
    QString chechenText() const { return chechenText_; }
    void setRussianText(const QString &text);
    void setChechenText(const QString &text);
    // Characters (code points), as the store counts them: an emoji is one.
    static int maxLength() { return 50; }
    // The number of characters of a text, for the form's counter.
    Q_INVOKABLE static int characterCount(const QString &text);

    // Starts following the reviewed pairs.
    void start();
    Q_INVOKABLE void swap();
    // Sends the proposal as typed; nothing with a field empty or while one is in flight.
    Q_INVOKABLE void submit() { submitting(); }
    QCoro::Task<> submitting();

    void classBegin() override { }
    void componentComplete() override { start(); }

Q_SIGNALS:
    void russianFirstChanged();
    void busyChanged();
    void textsChanged();
    // The proposal is stored: the form closes and thanks the user.
    void submitted();

private:
    void setBusy(bool busy);

    LivePagedList list_;
    SendButtonController button_;
    bool russianFirst_ = true;
    bool busy_ = false;
    QString russianText_;
    QString chechenText_;
};

} // namespace norvind::app
