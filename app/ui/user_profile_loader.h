// The profile dialog's reads and its report: a user's counts from the user's document, and a
// report of the user written through the repository. The address is the id of the user's
// document, so anything but one path segment is refused before any read.
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

namespace norvind::app {

class UserProfileLoader : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY emailChanged)
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY statusChanged)
    Q_PROPERTY(int nbPoems READ nbPoems NOTIFY statusChanged)
    Q_PROPERTY(int nbComments READ nbComments NOTIFY statusChanged)
    Q_PROPERTY(int nbQuestions READ nbQuestions NOTIFY statusChanged)
public:
    enum class Status { Loading, Loaded, Failed };
    Q_ENUM(Status)

    using QObject::QObject;

    // Whether an address can name a user document: one non-empty path segment.
    static bool isUserAddress(const QString &email);

    QString email() const { return email_; }
    void setEmail(const QString &email);
    Status status() const { return status_; }
    // "Error: " and the description, or "Error: User not found".
    QString errorText() const { return errorText_; }
    int nbPoems() const { return int(nbPoems_); }
    int nbComments() const { return int(nbComments_); }
    int nbQuestions() const { return int(nbQuestions_); }

    // Reads the counts afresh; a later read replaces an earlier one still under way.
    Q_INVOKABLE void load();
    // Reports the user; the "reportSent" snack bar only once the report is written.
    Q_INVOKABLE void report();

    QCoro::Task<> loading();
    QCoro::Task<bool> reporting();

Q_SIGNALS:
    void emailChanged();
    void statusChanged();

private:
    void finish(Status status, const QString &errorText);

    QString email_;
    Status status_ = Status::Loading;
    QString errorText_;
    qint64 nbPoems_ = 0;
    qint64 nbComments_ = 0;
    qint64 nbQuestions_ = 0;
    quint64 generation_ = 0;
};

} // namespace norvind::app
