// The JSON form of the document store's requests and answers on the network between the program and
// norvind-server (server/README.md describes the protocol): queries, writes with their sentinels,
// documents, users and errors. Values use the store's typed JSON (document_codec.h).
#pragma once

#include "firebase/auth.h"
#include "firebase/firebase_exception.h"
#include "firebase/firestore_backend.h"

#include <QJsonObject>
#include <QJsonValue>

namespace norvind::firebase::wire {

// A write's field value: a plain value in typed JSON, or a sentinel as {"$sv": kind, ...}. Only a
// write's top-level fields may hold sentinels; a user map's own "$" keys are escaped by the codec,
// so they never read as one.
QJsonValue encodeFieldValue(const QVariant &value);
QVariant decodeFieldValue(const QJsonValue &value);

QJsonObject encodeQuery(const QuerySpec &query);
// Throws FirebaseException "invalid-argument" for a malformed query.
QuerySpec decodeQuery(const QJsonObject &json);

QJsonObject encodeWrite(const WriteRequest &request);
// Throws "invalid-argument" for a malformed write.
WriteRequest decodeWrite(const QJsonObject &json);

QJsonObject encodeDocument(const RawDocument &document);
RawDocument decodeDocument(const QJsonObject &json);

// A user as the identity requests answer it (server/README.md): times as epoch ms, null when unknown.
QJsonObject encodeUser(const User &user);
User decodeUser(const QJsonObject &json);
QJsonValue encodeTime(const QDateTime &time);
// An invalid time unless the value is a number.
QDateTime decodeTime(const QJsonValue &ms);

// {"code": ..., "message": ...} and back; details of a callable's error as typed JSON.
QJsonObject encodeError(const FirebaseException &error);
FirebaseException decodeError(const QJsonObject &json);
// The HTTP status an error code is answered with (400, 401, 403, 404, 409, 429, 500, 503, 504), the
// identity service's and the object storage's codes included.
int httpStatus(const QString &code);

} // namespace norvind::firebase::wire
