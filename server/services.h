// What the server's request handlers share: the document store with the community backend
// installed, the identity service, the object storage, the topic messages and the limits.
#pragma once

#include "caller_slots.h"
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
    int webSocketIdentifyMs = 10000; // to the first auth, listen or subscribe message
    double requestsPerSecond = 200; // per caller and instance
    double requestBurst = 1000;
};

// The last query snapshot encoded for a WebSocket, kept by the list it was made from: the listeners
// of one page (many clients watch the forum's first page) are handed one shared list by the store,
// which is then encoded once. Holding the list keeps its storage from serving another list.
struct EncodedSnapshot {
    QList<firebase::RawDocument> docs;
    QByteArray json;
};

struct Services {
    std::shared_ptr<firebase::FirestoreBackend> store;
    IdentityService *identity = nullptr;
    ObjectStore *objects = nullptr;
    MessageHub *messages = nullptr;
    Limits limits;
    std::unique_ptr<RateLimiter> rateLimiter;
    std::unique_ptr<CallerSlots> querySlots; // each caller's queries and counts in flight
    // The scheme, host and port download links start with; empty: the address listened on.
    QString publicUrl;
    EncodedSnapshot lastSnapshot; // main thread only
};

} // namespace norvind::server
