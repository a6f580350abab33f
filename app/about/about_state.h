// The about page's state: the version of the build and the deletion of the user's account.
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

namespace norvind::app {

class AboutState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString version READ version NOTIFY versionChanged)
public:
    // Reads the version ("0.0.0" until it is read).
    explicit AboutState(QObject *parent = nullptr);
    QString version() const { return version_; }
    // The version compiled into the application.
    static QString buildVersion();

    // Deletes the current user (re-authenticating first when the service asks for a recent
    // sign-in), then signs out and goes back to the gate; errors show the error snack bar and
    // leave the dialog open. True when the account was deleted.
    Q_INVOKABLE void deleteUserAccount();
    QCoro::Task<bool> deleteUserAccountAsync();
    // Re-authenticates with the user's first sign-in provider and deletes the user again.
    QCoro::Task<bool> _reauthenticateAndDelete();
    // The web pages of the product site ("/privacyInt.html", "/termsInt.html").
    Q_INVOKABLE static void openSitePage(const QString &path);

Q_SIGNALS:
    void versionChanged();
    // The account is gone: the page closes its dialog; the router then goes to "/".
    void accountDeleted();

private:
    QCoro::Task<> getVersion();
    QCoro::Task<> signOutAndLeave();
    QString version_ = QStringLiteral("0.0.0");
};

} // namespace norvind::app
