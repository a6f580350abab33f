// What the server's request handlers share: the document store with the community backend
// installed, the identity service, the object storage, the topic messages and the limits.
#pragma once

#include "identity_service.h"
#include "rate_limiter.h"

#include <firebase/firestore_backend.h>

#include <memory>

namespace norvind::server {

class MessageHub;
class ObjectStore;

struct Limits {
    qsizetype maxBodyBytes = qsizetype(1) << 20; // requests and WebSocket messages
    int maxListenersPerConnection = 100;
    int maxTopicsPerConnection = 100;
    double requestsPerSecond = 200; // per caller and instance
    double requestBurst = 1000;
};

struct Services {
    std::shared_ptr<firebase::FirestoreBackend> store;
    IdentityService *identity = nullptr;
    ObjectStore *objects = nullptr;
    MessageHub *messages = nullptr;
    Limits limits;
    std::unique_ptr<RateLimiter> rateLimiter;
    // The scheme, host and port download links start with; empty: taken from the request's Host.
    QString publicUrl;
};

} // namespace norvind::server
