#include "authentication/identity_service.h"

#include "authentication/auth.h"
#include "authentication/authentication_logging.h"
#include "authentication/google_desktop_sign_in.h"
#include "core/env.h"
#include "routes/app_router.h"

#include <firebase/firebase_app.h>
#include <firebase/remote/remote_auth.h>

#include <QDir>

namespace norvind::app {

namespace {

// The Google credential of a new desktop sign-in. Named awaits (GCC 12): docs/ARCHITECTURE.md.
QCoro::Task<firebase::AuthCredential> googleCredential(QString clientId)
{
    GoogleDesktopSignIn google(clientId, Env::get(QStringLiteral("GOOGLE_DESKTOP_CLIENT_SECRET")));
    auto signingIn = google.signIn();
    const QString idToken = co_await signingIn;
    co_return firebase::GoogleAuthProvider::credential(idToken);
}

// The server ended the session (a sign-out or the account's deletion on another device): signed out
// here as a logout does, the session's values starting afresh, and back at the auth gate, which finds
// no user and shows the login page.
QCoro::Task<> leaveEndedSession()
{
    try {
        Auth auth;
        QCoro::Task<> signingOut = auth.signOut();
        co_await signingOut;
    } catch (const std::exception &e) {
        qCWarning(lcAuthentication).noquote() << "The sign-out of an ended session failed:" << e.what();
    }
    goRouter().go(QStringLiteral("/"));
}

} // namespace

firebase::EmbeddedAuthConfig identityServiceConfig(const QString &dataFolder, const QString &projectId,
    const QString &clientId, const std::optional<QString> &signInOrigin)
{
    firebase::EmbeddedAuthConfig config;
    config.dataFolder = dataFolder;
    config.projectId = projectId;
    config.google.audience = clientId;
    if (signInOrigin && !signInOrigin->isEmpty()) {
        QString origin = *signInOrigin;
        while (origin.endsWith(QLatin1Char('/')))
            origin.chop(1);
        config.google.jwksUrl = QUrl(origin + QStringLiteral("/jwks"));
        config.google.issuers = { origin };
    }
    return config;
}

QCoro::Task<> installIdentityService()
{
    const firebase::FirebaseApp *app = firebase::FirebaseApp::instance();
    if (!app)
        throw std::logic_error("the identity service needs the default Firebase app");
    const QString clientId = Env::get(QStringLiteral("GOOGLE_DESKTOP_CLIENT_ID")).value_or(QString());
    if (app->remote()) {
        // The server verifies the Google ID token and issues its own.
        firebase::RemoteAuth *auth = firebase::RemoteAuth::install(app->remote(), app->dataFolder());
        auth->setInteractiveSignIn(
            firebase::GoogleAuthProvider::providerId(), [clientId] { return googleCredential(clientId); });
        // Signed out or deleted on another device: signed out here too, back at the login page.
        auth->setSessionEndedHandler([] { leaveEndedSession(); });
        co_return;
    }
    const QByteArray origin = qgetenv("NORVIND_GOOGLE_AUTH_ORIGIN");
    const firebase::EmbeddedAuthConfig config
        = identityServiceConfig(app->dataFolder(), app->options().projectId, clientId,
            origin.isEmpty() ? std::nullopt : std::optional(QString::fromUtf8(origin)));
    auto installing = firebase::EmbeddedAuth::install(config);
    firebase::EmbeddedAuth *auth = co_await installing;
    auth->setInteractiveSignIn(
        firebase::GoogleAuthProvider::providerId(), [clientId] { return googleCredential(clientId); });
}

} // namespace norvind::app
