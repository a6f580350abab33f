// Callable functions: the client (a named function in a region with a time-out; with norvind-server
// the call goes there) and the embedded runtime that runs registered C++ functions in-process with
// the caller's verified identity.
#pragma once

#include "firebase/firebase_exception.h"
#include "firebase/identity.h"

#include <QString>
#include <QVariant>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace norvind::firebase {

class RemoteConnection;

struct HttpsCallableOptions {
    std::chrono::milliseconds timeout { 70000 };
};

struct HttpsCallableResult {
    QVariant data;
};

class HttpsCallable {
public:
    // Calls the function with the payload. Throws FirebaseException: "not-found" for a function
    // that is not registered, "deadline-exceeded" after the time-out, the code a function threw
    // (FirebaseException), or "internal" for any other failure of the function.
    QCoro::Task<HttpsCallableResult> call(QVariant data = {}) const;
    QString name() const { return name_; }
    QString region() const { return region_; }

private:
    friend class FirebaseFunctions;
    QString region_;
    QString name_;
    HttpsCallableOptions options_;
};

class FirebaseFunctions {
public:
    static FirebaseFunctions instanceFor(const QString &region);
    HttpsCallable httpsCallable(const QString &name, HttpsCallableOptions options = {}) const;

    // Calls a function of norvind-server over a connection. The remote services' library installs
    // it (firebase/remote/remote_services.h), so that these clients include no implementation.
    using RemoteCaller
        = std::function<QCoro::Task<HttpsCallableResult>(std::shared_ptr<RemoteConnection> connection,
            QString region, QString name, HttpsCallableOptions options, QVariant data)>;
    static void setRemoteCaller(RemoteCaller caller);

private:
    QString region_;
};

// What a function learns about its call: the verified caller (none when signed out).
struct CallableContext {
    std::optional<CallerIdentity> auth;
};

// A server function. It throws FirebaseException with the code to answer (e.g. "unauthenticated",
// "invalid-argument", "permission-denied"); any other exception is answered as "internal" without
// its text.
using CallableHandler = std::function<QCoro::Task<QVariant>(CallableContext, QVariant)>;

// The in-process runtime's registry (process-wide). Registering a name again replaces it.
void registerCallable(const QString &region, const QString &name, CallableHandler handler);
void unregisterCallable(const QString &region, const QString &name);
// Runs a registered function for a caller its host verified itself (norvind-server answering a
// request), with the same errors and time-out as HttpsCallable::call.
QCoro::Task<HttpsCallableResult> callRegistered(
    QString region, QString name, CallableContext context, QVariant data, HttpsCallableOptions options = {});

} // namespace norvind::firebase
