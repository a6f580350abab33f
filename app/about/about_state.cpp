/*
 * Holds the about page's version text and runs the deletion of the signed-in account. The
 * constructor starts a coroutine that waits one event-loop turn, then replaces the default version
 * with the compiled one and emits versionChanged. Deletion asks the identity service to delete the
 * current user. A "requires-recent-login" refusal leads to re-authentication and a second delete,
 * while any other failure shows the error snack bar and yields false. After a deletion the object
 * signs out, emits accountDeleted and sends the router to "/". Coroutines that touch the object
 * after awaiting hold a QPointer and check it, since the page may be destroyed while they wait.
 */
#include "about/about_state.h"

#include "authentication/auth.h"
#include "core/config.h"
#include "routes/app_router.h"
#include "utils/launch.h"
#include "utils/utils.h"

#include <firebase/auth.h>

#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>
#include <qcoro/qcorotimer.h>

#include <stdexcept>

namespace norvind::app {

namespace {
Q_LOGGING_CATEGORY(lcAbout, "norvind.app.about")

firebase::FirebaseAuth &identity()
{
    // Throwing instead of returning null lets every caller, which calls it inside a try block,
    // handle a missing service as an ordinary error.
    auto *auth = firebase::FirebaseAuth::instance();
    if (!auth)
        throw std::runtime_error("no identity service");
    return *auth;
}

QString errorText(const QString &what)
{
    return QStringLiteral("Error: ") + what;
}
} // namespace

AboutState::AboutState(QObject *parent)
    : QObject(parent)
{
    // The task is not awaited: the constructor returns while it waits, so version() reads "0.0.0"
    // at first.
    getVersion();
}

QString AboutState::buildVersion()
{
    return QStringLiteral(NORVIND_VERSION);
}

QCoro::Task<> AboutState::getVersion()
{
    QPointer<AboutState> self(this);
    // The package information arrives after the page is first drawn.
    QTimer delay;
    delay.setSingleShot(true);
    // A zero-interval single-shot timer fires on the next event-loop turn, so the rest runs only
    // after control goes back to the loop.
    delay.start(0);
    co_await delay;
    // The object may have been destroyed during the wait; the QPointer is then null.
    if (!self)
        co_return;
    self->version_ = buildVersion();
    Q_EMIT self->versionChanged();
}

void AboutState::openSitePage(const QString &path)
{
    // The URL is taken by value so the coroutine frame keeps its own copy after openSitePage has
    // returned.
    [](QString url) -> QCoro::Task<> {
        try {
            QCoro::Task<> launching = launchURL(url);
            co_await launching;
        } catch (const std::exception &e) {
            qCInfo(lcAbout).noquote() << "The page could not be opened:" << e.what();
        }
    }(config::productSite() + path);
}

void AboutState::deleteUserAccount()
{
    deleteUserAccountAsync();
}

QCoro::Task<bool> AboutState::deleteUserAccountAsync()
{
    QPointer<AboutState> self(this);
    // The case is carried out of the handler in a flag because co_await is not allowed inside a
    // catch block.
    bool recentLoginNeeded = false;
    try {
        firebase::FirebaseAuth &auth = identity();
        if (auth.currentUser()) {
            QCoro::Task<> deleting = auth.deleteUser();
            co_await deleting;
        }
    } catch (const firebase::FirebaseAuthException &e) {
        // Any other code ends the deletion here, with "Error: " followed by the code in the snack
        // bar.
        if (e.code() != QLatin1String("requires-recent-login")) {
            Utils::showError(errorText(e.code()));
            co_return false;
        }
        recentLoginNeeded = true;
    } catch (const std::exception &e) {
        Utils::showError(errorText(QString::fromUtf8(e.what())));
        co_return false;
    }
    // Only the recent-login case goes on to re-authenticate; without a user to delete, the flow
    // goes straight to sign-out.
    if (recentLoginNeeded) {
        if (!self)
            co_return false;
        QCoro::Task<bool> again = self->_reauthenticateAndDelete();
        if (!co_await again)
            co_return false;
    }
    // If the object is gone there is no sign-out or navigation, yet the result is still true.
    if (self) {
        QCoro::Task<> leaving = self->signOutAndLeave();
        co_await leaving;
    }
    co_return true;
}

QCoro::Task<bool> AboutState::_reauthenticateAndDelete()
{
    try {
        firebase::FirebaseAuth &auth = identity();
        const std::optional<firebase::User> user = auth.currentUser();
        if (!user)
            throw std::runtime_error("no current user");
        if (user->providerData.isEmpty())
            throw std::runtime_error("no sign-in provider");
        const QString provider = user->providerData.first().providerId;
        // Only Apple and Google users are asked to sign in again; for any other provider the
        // delete is simply retried, and a refusal lands in the catch below.
        if (provider == firebase::AppleAuthProvider::providerId()
            || provider == firebase::GoogleAuthProvider::providerId()) {
            QCoro::Task<firebase::UserCredential> signingIn = auth.reauthenticateWithProvider(provider);
            co_await signingIn;
        }
        // If no user is signed in after the re-authentication, nothing is deleted and the result
        // is still true.
        if (auth.currentUser()) {
            QCoro::Task<> deleting = auth.deleteUser();
            co_await deleting;
        }
    } catch (const std::exception &e) {
        Utils::showError(errorText(QString::fromUtf8(e.what())));
        co_return false;
    }
    co_return true;
}

QCoro::Task<> AboutState::signOutAndLeave()
{
    QPointer<AboutState> self(this);
    try {
        Auth auth;
        QCoro::Task<> signingOut = auth.signOut();
        co_await signingOut;
    } catch (const std::exception &e) {
        // The account is gone all the same: the gate is the only place to go.
        qCWarning(lcAbout).noquote() << "The sign-out after the deletion failed:" << e.what();
    }
    // The navigation to "/" happens even when the object is gone; only the signal needs it.
    if (self)
        Q_EMIT self->accountDeleted();
    goRouter().go(QStringLiteral("/"));
}

} // namespace norvind::app
