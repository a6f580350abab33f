/*
 * Backs the settings profile header: the name shown, the counts read from Firestore, the rename
 * and the logout. The name comes from the shared session, and a rename updates that session. Each
 * coroutine keeps a QPointer to its object and touches it after an await only if the object still
 * exists, because the view may destroy it meanwhile.
 */
#include "settings/widgets/user_profile.h"

#include "authentication/auth.h"
#include "repositories/firestore_repository.h"
#include "settings/settings_logging.h"
#include "utils/globals.h"
#include "utils/utils.h"

#include <firebase/auth.h>
#include <firebase/firestore.h>
#include <toolkit/localization.h>

#include <QDateTime>
#include <QPointer>

namespace norvind::app {

namespace {
// Text for the error snack bar: "Error: " followed by the exception's message.
QString errorText(const std::exception &e)
{
    return QStringLiteral("Error: ") + QString::fromUtf8(e.what());
}
} // namespace

UserProfilContainerState::UserProfilContainerState(QObject *parent)
    : QObject(parent)
{
    // The counts load without being awaited. Without a signed-in user, stats_ keeps its default
    // values.
    if (const auto &user = session().signedInUser)
        loadStats(user->email);
}

QString UserProfilContainerState::name() const
{
    const Session &s = session();
    // A name changed during this run wins over the user's display name. An empty display name
    // falls through to "User".
    if (s.changedDisplayName)
        return *s.changedDisplayName;
    if (s.signedInUser && !s.signedInUser->displayName.isEmpty())
        return s.signedInUser->displayName;
    return QStringLiteral("User");
}

QCoro::Task<> UserProfilContainerState::loadStats(QString email)
{
    QPointer<UserProfilContainerState> self(this);
    try {
        QCoro::Task<std::optional<UserStats>> reading = FirestoreRepository::instance().getUserStats(email);
        const std::optional<UserStats> stats = co_await reading;
        // An empty result leaves the counts as they are and emits nothing.
        if (self && stats) {
            self->stats_ = *stats;
            Q_EMIT self->statsChanged();
        }
    } catch (const std::exception &e) {
        // The zeros stay; nothing is reported.
        qCInfo(lcSettings).noquote() << "The user's counts could not be read:" << e.what();
    }
}

bool UserProfilContainerState::nameAccepted(const QString &text)
{
    // QString::size counts UTF-16 code units, so "ab " counts 3 and passes, and a character
    // outside the BMP counts 2.
    return text.size() >= 3;
}

bool UserProfilContainerState::submitName(const QString &text)
{
    if (nameAccepted(text))
        return true;
    Utils::showInfo(toolkit::tr(QStringLiteral("usernameMustBeAtLeast3Characters")));
    return false;
}

void UserProfilContainerState::changeName(const QString &text)
{
    changeNameAsync(text);
}

QCoro::Task<bool> UserProfilContainerState::changeNameAsync(QString text)
{
    QPointer<UserProfilContainerState> self(this);
    firebase::FirebaseAuth *auth = firebase::FirebaseAuth::instance();
    // A rename needs an auth instance, its current user and a signed-in session user. Without all
    // three the "nameNotChanged" error shows.
    if (!auth || !auth->currentUser() || !session().signedInUser) {
        Utils::showError(toolkit::tr(QStringLiteral("nameNotChanged")));
        co_return false;
    }
    try {
        // The auth name is changed first. If the document write below fails, that change stays
        // while the session keeps the old name.
        QCoro::Task<> renaming = auth->updateDisplayName(text);
        co_await renaming;
    } catch (const std::exception &e) {
        Utils::showError(errorText(e));
        co_return false;
    }
    try {
        firebase::DocumentData data;
        data.insert(QStringLiteral("username"), text);
        data.insert(QStringLiteral("lastChangeOfName"), QDateTime::currentDateTimeUtc());
        // The user document is keyed by the signed-in user's email.
        const firebase::DocumentReference doc = firebase::FirebaseFirestore::instance()
                                                    .collection(QStringLiteral("users"))
                                                    .doc(session().signedInUser->email);
        QCoro::Task<void> writing = doc.update(data);
        co_await writing;
    } catch (const std::exception &e) {
        Utils::showError(errorText(e));
        co_return false;
    }
    // The session is updated even when this object is gone, since the session outlives it.
    session().changedDisplayName = text;
    // What the user writes from now on carries the new name: the backend accepts only the caller's
    // own current name as an author.
    if (session().signedInUser)
        session().signedInUser->displayName = text;
    if (self)
        Q_EMIT self->nameChanged();
    co_return true;
}

void LogoutController::logout()
{
    logoutAsync();
}

QCoro::Task<bool> LogoutController::logoutAsync()
{
    QPointer<LogoutController> self(this);
    try {
        // A new Auth is made for each sign-out.
        Auth auth;
        QCoro::Task<> signingOut = auth.signOut();
        co_await signingOut;
    } catch (const std::exception &e) {
        Utils::showError(errorText(e));
        co_return false;
    }
    // The signal goes out only when this object still exists.
    if (self)
        Q_EMIT self->loggedOut();
    co_return true;
}

} // namespace norvind::app
