// Callable functions of norvind-server: the call goes to "POST /v1/functions/<region>/<name>" with
// the caller's token, its payload and result in the store's typed JSON.
#pragma once

#include "firebase/functions.h"
#include "firebase/remote/remote_connection.h"

#include <memory>

namespace norvind::firebase {

// Throws FirebaseException: the function's own error as the server reports it, "unavailable" when
// the server cannot be reached, "deadline-exceeded" after the callable's time-out.
QCoro::Task<HttpsCallableResult> callRemote(std::shared_ptr<RemoteConnection> connection, QString region,
    QString name, HttpsCallableOptions options, QVariant data);

} // namespace norvind::firebase
