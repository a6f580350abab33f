// What a client is told of a request that failed, on HTTP and on the WebSocket alike.
#pragma once

#include <firebase/firebase_exception.h>

#include <QString>

#include <exception>

namespace norvind::server {

// A failure the client can act on (a refused rule, a bad argument, an unreachable database) keeps its
// code and message. An unexpected one ("internal", whose text may name the database's own objects,
// or any other exception) is logged here with what the request was, and the client gets "internal"
// with a message that says what to do instead.
firebase::FirebaseException clientError(const std::exception &error, const QString &request);

} // namespace norvind::server
