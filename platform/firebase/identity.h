// The verified identity of the caller, as the embedded services see it. The authentication
// implements IdentityProvider and installs it; the document store's access rules and the callable
// functions read the caller from it, never from a payload field.
#pragma once

#include <QString>
#include <QVariantMap>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace norvind::firebase {

struct CallerIdentity {
    QString uid;
    QString email;
    bool emailVerified = false;
    QString displayName;
    // The verified ID-token claims (custom claims such as "role" included).
    QVariantMap claims;

    bool isAdmin() const { return claims.value(QStringLiteral("role")).toString() == QLatin1String("admin"); }
    bool operator==(const CallerIdentity &) const = default;
};

// Whether two e-mail addresses name the same author: compared exactly, as stored, the one comparison
// of the access rules, the callables and the views that offer an author's actions. (Comparing
// ignoring case on one side only offers actions the other side refuses.)
bool isSameAddress(const QString &a, const QString &b);

class IdentityProvider {
public:
    virtual ~IdentityProvider() = default;
    // The signed-in user, or none. Called on the thread that starts a request (the UI thread).
    virtual std::optional<CallerIdentity> currentCaller() const = 0;
};

// Installs the process-wide provider (not owned; nullptr removes it). Without one every caller is
// anonymous.
void setIdentityProvider(IdentityProvider *provider);
IdentityProvider *identityProvider();
// The current caller according to the installed provider; none without a provider or user.
std::optional<CallerIdentity> currentCaller();

// Run by the authentication after every successful sign-in, so the backend can prepare the user's
// server-side data (the user document at the first sign-in). Hooks run in installation order; a
// failing hook throws out of notifyUserSignedIn.
using SignInHook = std::function<QCoro::Task<void>(CallerIdentity)>;
void addSignInHook(SignInHook hook);
void clearSignInHooks();
QCoro::Task<void> notifyUserSignedIn(CallerIdentity caller);

// Run by the authentication after a user was deleted, so the backend can delete the user's
// server-side data. Same order and failure rules as the sign-in hooks.
using UserDeletedHook = std::function<QCoro::Task<void>(CallerIdentity)>;
void addUserDeletedHook(UserDeletedHook hook);
void clearUserDeletedHooks();
QCoro::Task<void> notifyUserDeleted(CallerIdentity user);

} // namespace norvind::firebase
