// The embedded identity service's configuration and installation: ID tokens must be issued to the
// OAuth client of ".env" ("GOOGLE_DESKTOP_CLIENT_ID") by Google, or by the local sign-in provider
// when NORVIND_GOOGLE_AUTH_ORIGIN points the sign-in at it (its keys at "<origin>/jwks", its issuer
// the origin); a re-authentication with Google runs the desktop sign-in again. With norvind-server the
// server's identity service is installed instead (the server verifies the Google token).
#pragma once

#include <firebase/embedded/auth_embedded.h>

#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

namespace norvind::app {

// The configuration for a data folder, a client id and the sign-in origin (none: Google's own).
firebase::EmbeddedAuthConfig identityServiceConfig(const QString &dataFolder, const QString &projectId,
    const QString &clientId, const std::optional<QString> &signInOrigin);

// Opens the identity service in the default Firebase app's data folder (the server's, when the app
// reaches norvind-server) and installs it; needs the app and the env loaded.
QCoro::Task<> installIdentityService();

} // namespace norvind::app
