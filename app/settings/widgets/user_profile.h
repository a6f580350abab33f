// The settings profile header's state: the name shown, the signed-in user's counts, the change of
// name (rules and writes) and the logout.
#pragma once

#include "models/user_stats.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

namespace norvind::app {

class UserProfilContainerState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString name READ name NOTIFY nameChanged)
    Q_PROPERTY(int poems READ poems NOTIFY statsChanged)
    Q_PROPERTY(int questions READ questions NOTIFY statsChanged)
    Q_PROPERTY(int comments READ comments NOTIFY statsChanged)
    Q_PROPERTY(int maxNameLength READ maxNameLength CONSTANT)
public:
    // Starts reading the counts of the signed-in user (zeros until they arrive, or without a user).
    explicit UserProfilContainerState(QObject *parent = nullptr);

    // The changed name of this run, else the user's display name, else "User".
    QString name() const;
    int poems() const { return static_cast<int>(stats_.nbPoems); }
    int questions() const { return static_cast<int>(stats_.nbQuestions); }
    int comments() const { return static_cast<int>(stats_.nbComments); }
    static int maxNameLength() { return 30; }

    // At least 3 characters as typed (spaces count, nothing is trimmed).
    Q_INVOKABLE static bool nameAccepted(const QString &text);
    // The button of the name dialog: true when the name may go on to the confirmation, else the
    // info snack bar "usernameMustBeAtLeast3Characters".
    Q_INVOKABLE static bool submitName(const QString &text);
    // Changes the display name, then the user document's "username" and "lastChangeOfName"; each
    // failure shows the error snack bar and ends the change. `nameChanged` once both are written.
    Q_INVOKABLE void changeName(const QString &text);
    QCoro::Task<bool> changeNameAsync(QString text);
Q_SIGNALS:
    void nameChanged();
    void statsChanged();

private:
    QCoro::Task<> loadStats(QString email);
    UserStats stats_;
};

// The logout of the settings screen.
class LogoutController : public QObject {
    Q_OBJECT
    QML_ELEMENT
public:
    using QObject::QObject;
    // Signs out; `loggedOut` when done, the error snack bar when the sign-out fails.
    Q_INVOKABLE void logout();
    QCoro::Task<bool> logoutAsync();

Q_SIGNALS:
    void loggedOut();
};

} // namespace norvind::app
