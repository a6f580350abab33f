// The process-wide identity provider and the sign-in hooks.
#include "firebase/identity.h"

#include <QList>

namespace norvind::firebase {

// An empty address matches nothing, not even another empty one, so two callers without an e-mail
// are never taken for the same author.
bool isSameAddress(const QString &a, const QString &b)
{
    return !a.isEmpty() && a == b;
}

namespace {
// Not owned: whoever installs the provider keeps it alive until it is removed; null until
// setIdentityProvider is called.
IdentityProvider *g_provider = nullptr;

// Function-local statics are built on first use, so a hook can be added before or after any other
// static is set up.
QList<SignInHook> &hooks()
{
    static QList<SignInHook> list;
    return list;
}
QList<UserDeletedHook> &deletedHooks()
{
    static QList<UserDeletedHook> list;
    return list;
}
} // namespace

void setIdentityProvider(IdentityProvider *provider)
{
    g_provider = provider;
}

IdentityProvider *identityProvider()
{
    return g_provider;
}

std::optional<CallerIdentity> currentCaller()
{
    if (!g_provider)
        return std::nullopt;
    return g_provider->currentCaller();
}

void addSignInHook(SignInHook hook)
{
    hooks().append(std::move(hook));
}

void clearSignInHooks()
{
    hooks().clear();
}

QCoro::Task<void> notifyUserSignedIn(CallerIdentity caller)
{
    // A copy: a hook may install or clear hooks while it runs.
    const QList<SignInHook> current = hooks();
    for (const SignInHook &hook : current) {
        // Named awaits (GCC 12): docs/ARCHITECTURE.md.
        QCoro::Task<void> task = hook(caller);
        // Each hook finishes before the next starts; an exception leaves the loop, so the hooks
        // after a failing one do not run.
        co_await task;
    }
}

void addUserDeletedHook(UserDeletedHook hook)
{
    deletedHooks().append(std::move(hook));
}

void clearUserDeletedHooks()
{
    deletedHooks().clear();
}

QCoro::Task<void> notifyUserDeleted(CallerIdentity user)
{
    // Copied, as for the sign-in hooks, so a hook that changes the list does not disturb this
    // loop.
    const QList<UserDeletedHook> current = deletedHooks();
    for (const UserDeletedHook &hook : current) {
        QCoro::Task<void> task = hook(user);
        co_await task;
    }
}

} // namespace norvind::firebase
