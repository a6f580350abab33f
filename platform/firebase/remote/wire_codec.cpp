// Requests and answers of the document store in JSON, for the program and norvind-server.
#include "firebase/remote/wire_codec.h"

#include "firebase/document_codec.h"

#include <QJsonArray>

namespace norvind::firebase::wire {

namespace {

// The key that marks a JSON object as a sentinel; decodeData reads it only in a write's top-level
// field values.
const QString kSentinel = QStringLiteral("$sv");

// Every decoding failure is "invalid-argument", which httpStatus answers with 400.
[[noreturn]] void invalid(const QString &message)
{
    throw FirebaseException(QStringLiteral("invalid-argument"), message);
}

// A missing key fails the same way as a value of another type.
QString requireString(const QJsonObject &json, const QString &key)
{
    const QJsonValue value = json.value(key);
    if (!value.isString())
        invalid(QStringLiteral("\"%1\" must be a text").arg(key));
    return value.toString();
}

// Missing or null data is an empty map. Without sentinels the whole object goes through the codec.
// With sentinels, each top-level value goes through decodeFieldValue, while values nested deeper
// stay plain typed JSON.
DocumentData decodeData(const QJsonValue &value, bool sentinels)
{
    if (value.isUndefined() || value.isNull())
        return {};
    if (!value.isObject())
        invalid(QStringLiteral("\"data\" must be an object"));
    if (!sentinels)
        return codec::fromJson(value).toMap();
    DocumentData data;
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        // Top-level keys are escaped like nested ones: decode one field through a map of its own.
        const QVariantMap one = codec::fromJson(QJsonObject { { it.key(), QJsonValue() } }).toMap();
        data.insert(one.firstKey(), decodeFieldValue(it.value()));
    }
    return data;
}

// Mirrors decodeData: the key is escaped through a one-field map and the value through
// encodeFieldValue, so the two round-trip.
QJsonObject encodeData(const DocumentData &data, bool sentinels)
{
    if (!sentinels)
        return codec::toJson(QVariant(data)).toObject();
    QJsonObject object;
    for (auto it = data.cbegin(); it != data.cend(); ++it) {
        const QJsonObject key = codec::toJson(QVariantMap { { it.key(), QVariant() } }).toObject();
        object.insert(key.begin().key(), encodeFieldValue(it.value()));
    }
    return object;
}

} // namespace

// Plain values go straight to the codec. Each sentinel becomes {"$sv": kind} with its operand
// under "by", "elements" or "value"; for example, increment(5) becomes {"$sv":"increment","by":<5
// in typed JSON>}.
QJsonValue encodeFieldValue(const QVariant &value)
{
    if (!codec::isFieldValue(value))
        return codec::toJson(value);
    const FieldValue sentinel = value.value<FieldValue>();
    switch (sentinel.kind()) {
    case FieldValue::Kind::ServerTimestamp:
        return QJsonObject { { kSentinel, QStringLiteral("serverTimestamp") } };
    case FieldValue::Kind::Increment:
        return QJsonObject { { kSentinel, QStringLiteral("increment") },
            { QStringLiteral("by"), codec::toJson(sentinel.operand()) } };
    case FieldValue::Kind::Delete:
        return QJsonObject { { kSentinel, QStringLiteral("delete") } };
    case FieldValue::Kind::ArrayUnion:
        return QJsonObject { { kSentinel, QStringLiteral("arrayUnion") },
            { QStringLiteral("elements"), codec::toJson(sentinel.operand()) } };
    case FieldValue::Kind::ArrayRemove:
        return QJsonObject { { kSentinel, QStringLiteral("arrayRemove") },
            { QStringLiteral("elements"), codec::toJson(sentinel.operand()) } };
    case FieldValue::Kind::Maximum:
        return QJsonObject { { kSentinel, QStringLiteral("maximum") },
            { QStringLiteral("value"), codec::toJson(sentinel.operand()) } };
    }
    return {};
}

// An object without "$sv" is a plain value. A "$sv" that is not text reads as an empty kind and
// falls through to the unknown-sentinel error.
QVariant decodeFieldValue(const QJsonValue &value)
{
    if (!value.isObject() || !value.toObject().contains(kSentinel))
        return codec::fromJson(value);
    const QJsonObject object = value.toObject();
    const QString kind = object.value(kSentinel).toString();
    if (kind == QLatin1String("serverTimestamp"))
        return FieldValue::serverTimestamp();
    if (kind == QLatin1String("delete"))
        return FieldValue::deleteField();
    if (kind == QLatin1String("increment")) {
        // The operand must decode to a double or a 64-bit integer; a text or a boolean is
        // rejected.
        const QVariant by = codec::fromJson(object.value(QStringLiteral("by")));
        if (by.typeId() == QMetaType::Double)
            return FieldValue::increment(by.toDouble());
        if (by.typeId() == QMetaType::LongLong)
            return FieldValue::increment(by.toLongLong());
        invalid(QStringLiteral("an increment needs a number"));
    }
    if (kind == QLatin1String("arrayUnion") || kind == QLatin1String("arrayRemove")) {
        const QJsonValue elements = object.value(QStringLiteral("elements"));
        // "elements" is checked to be a JSON array before decoding, so a missing or scalar value
        // fails here rather than in the codec.
        if (!elements.isArray())
            invalid(QStringLiteral("an array sentinel needs \"elements\""));
        const QVariantList list = codec::fromJson(elements).toList();
        return kind == QLatin1String("arrayUnion") ? FieldValue::arrayUnion(list)
                                                   : FieldValue::arrayRemove(list);
    }
    if (kind == QLatin1String("maximum"))
        return FieldValue::maximum(codec::fromJson(object.value(QStringLiteral("value"))));
    invalid(QStringLiteral("unknown field value sentinel \"%1\"").arg(kind));
}

// Optional parts are written only when set, so decodeQuery finds them undefined and leaves them
// unset. startAfter travels as a whole document through encodeDocument.
QJsonObject encodeQuery(const QuerySpec &query)
{
    QJsonObject json { { QStringLiteral("collection"), query.collection } };
    if (!query.filters.isEmpty()) {
        QJsonArray filters;
        for (const Query::Filter &filter : query.filters)
            filters.append(QJsonObject { { QStringLiteral("field"), filter.field },
                { QStringLiteral("value"), codec::toJson(filter.value) } });
        json.insert(QStringLiteral("filters"), filters);
    }
    if (query.order)
        json.insert(QStringLiteral("order"),
            QJsonObject { { QStringLiteral("field"), query.order->field },
                { QStringLiteral("descending"), query.order->descending } });
    if (query.limit)
        json.insert(QStringLiteral("limit"), *query.limit);
    if (query.startAfter)
        json.insert(QStringLiteral("startAfter"), encodeDocument(*query.startAfter));
    return json;
}

// Only "collection" is required. An absent optional key keeps its default, while a present key of
// the wrong type throws "invalid-argument".
QuerySpec decodeQuery(const QJsonObject &json)
{
    QuerySpec query;
    query.collection = requireString(json, QStringLiteral("collection"));
    const QJsonValue filters = json.value(QStringLiteral("filters"));
    if (!filters.isUndefined()) {
        if (!filters.isArray())
            invalid(QStringLiteral("\"filters\" must be a list"));
        for (const auto &item : filters.toArray()) {
            // "value" is checked only for presence, because a JSON null is a valid filter value;
            // "field" must be text.
            if (!item.isObject() || !item.toObject().contains(QStringLiteral("value")))
                invalid(QStringLiteral("a filter needs \"field\" and \"value\""));
            const QJsonObject filter = item.toObject();
            query.filters.append({ requireString(filter, QStringLiteral("field")),
                codec::fromJson(filter.value(QStringLiteral("value"))) });
        }
    }
    const QJsonValue order = json.value(QStringLiteral("order"));
    if (!order.isUndefined()) {
        if (!order.isObject())
            invalid(QStringLiteral("\"order\" must be an object"));
        // A missing or non-boolean "descending" reads as false, which is ascending.
        query.order = Query::Order { requireString(order.toObject(), QStringLiteral("field")),
            order.toObject().value(QStringLiteral("descending")).toBool() };
    }
    const QJsonValue limit = json.value(QStringLiteral("limit"));
    if (!limit.isUndefined()) {
        if (!limit.isDouble())
            invalid(QStringLiteral("\"limit\" must be a number"));
        // toInteger returns 0 for a number that is not whole, so a limit of 2.5 becomes 0.
        query.limit = limit.toInteger();
    }
    const QJsonValue startAfter = json.value(QStringLiteral("startAfter"));
    if (!startAfter.isUndefined()) {
        if (!startAfter.isObject())
            invalid(QStringLiteral("\"startAfter\" must be a document"));
        query.startAfter = decodeDocument(startAfter.toObject());
    }
    return query;
}

namespace {
// One table serves both directions, so encodeWrite and decodeWrite always agree on the names.
const std::pair<WriteKind, QLatin1String> kWriteKinds[] = {
    { WriteKind::Set, QLatin1String("set") },
    { WriteKind::Merge, QLatin1String("merge") },
    { WriteKind::Update, QLatin1String("update") },
    { WriteKind::Create, QLatin1String("create") },
    { WriteKind::Delete, QLatin1String("delete") },
};
} // namespace

// A delete carries no "data". Other writes encode their data with sentinels allowed at the top
// level.
QJsonObject encodeWrite(const WriteRequest &request)
{
    QJsonObject json { { QStringLiteral("path"), request.path } };
    for (const auto &[kind, name] : kWriteKinds)
        if (kind == request.kind)
            json.insert(QStringLiteral("kind"), QString(name));
    if (request.kind != WriteKind::Delete)
        json.insert(QStringLiteral("data"), encodeData(request.data, true));
    return json;
}

WriteRequest decodeWrite(const QJsonObject &json)
{
    WriteRequest request;
    request.path = requireString(json, QStringLiteral("path"));
    const QString kind = requireString(json, QStringLiteral("kind"));
    // Names are matched exactly and case-sensitively, so "Set" is an unknown kind.
    bool known = false;
    for (const auto &[k, name] : kWriteKinds)
        if (name == kind) {
            request.kind = k;
            known = true;
        }
    if (!known)
        invalid(QStringLiteral("unknown write kind \"%1\"").arg(kind));
    // Data sent with a delete is ignored.
    if (request.kind != WriteKind::Delete)
        request.data = decodeData(json.value(QStringLiteral("data")), true);
    return request;
}

// Data is written only for an existing document and without sentinel handling, which matches
// decodeDocument's plain decoding.
QJsonObject encodeDocument(const RawDocument &document)
{
    QJsonObject json { { QStringLiteral("path"), document.path },
        { QStringLiteral("exists"), document.exists } };
    if (document.exists)
        json.insert(QStringLiteral("data"), encodeData(document.data, false));
    return json;
}

RawDocument decodeDocument(const QJsonObject &json)
{
    RawDocument document;
    document.path = requireString(json, QStringLiteral("path"));
    // "exists" defaults to whether "data" is present. For example, {"path":"a/b","data":{}} reads
    // as existing and {"path":"a/b"} as missing.
    document.exists = json.value(QStringLiteral("exists")).toBool(json.contains(QStringLiteral("data")));
    // Data is decoded even when "exists" is false; absent or null data gives an empty map.
    document.data = decodeData(json.value(QStringLiteral("data")), false);
    return document;
}

QJsonValue encodeTime(const QDateTime &time)
{
    // An invalid time becomes JSON null; a valid one becomes milliseconds since the epoch.
    return time.isValid() ? QJsonValue(time.toMSecsSinceEpoch()) : QJsonValue();
}

QDateTime decodeTime(const QJsonValue &ms)
{
    // Times are always returned in UTC. A number that is not whole makes toInteger return 0, which
    // is the epoch.
    return ms.isDouble() ? QDateTime::fromMSecsSinceEpoch(ms.toInteger(), Qt::UTC) : QDateTime();
}

// Every field is always written, unset times as null and no providers as an empty array.
QJsonObject encodeUser(const User &user)
{
    QJsonArray providers;
    for (const UserInfo &info : user.providerData)
        providers.append(QJsonObject { { QStringLiteral("providerId"), info.providerId },
            { QStringLiteral("uid"), info.uid }, { QStringLiteral("email"), info.email },
            { QStringLiteral("displayName"), info.displayName },
            { QStringLiteral("photoURL"), info.photoURL } });
    return QJsonObject { { QStringLiteral("uid"), user.uid }, { QStringLiteral("email"), user.email },
        { QStringLiteral("emailVerified"), user.emailVerified },
        { QStringLiteral("displayName"), user.displayName }, { QStringLiteral("photoURL"), user.photoURL },
        { QStringLiteral("creationTime"), encodeTime(user.creationTime) },
        { QStringLiteral("lastSignInTime"), encodeTime(user.lastSignInTime) },
        { QStringLiteral("providerData"), providers } };
}

// Reading is lenient: missing fields become empty or false, a non-array "providerData" gives no
// providers, and a non-object item gives a provider with empty fields.
User decodeUser(const QJsonObject &json)
{
    User user;
    user.uid = json.value(QStringLiteral("uid")).toString();
    user.email = json.value(QStringLiteral("email")).toString();
    user.emailVerified = json.value(QStringLiteral("emailVerified")).toBool();
    user.displayName = json.value(QStringLiteral("displayName")).toString();
    user.photoURL = json.value(QStringLiteral("photoURL")).toString();
    user.creationTime = decodeTime(json.value(QStringLiteral("creationTime")));
    user.lastSignInTime = decodeTime(json.value(QStringLiteral("lastSignInTime")));
    for (const auto &item : json.value(QStringLiteral("providerData")).toArray()) {
        const QJsonObject info = item.toObject();
        user.providerData.append(UserInfo { info.value(QStringLiteral("providerId")).toString(),
            info.value(QStringLiteral("uid")).toString(), info.value(QStringLiteral("email")).toString(),
            info.value(QStringLiteral("displayName")).toString(),
            info.value(QStringLiteral("photoURL")).toString() });
    }
    return user;
}

QJsonObject encodeError(const FirebaseException &error)
{
    QJsonObject json { { QStringLiteral("code"), error.code() },
        { QStringLiteral("message"), error.message() } };
    // "details" is written only when it holds a value, so an error without details has just code
    // and message.
    if (error.details().isValid())
        json.insert(QStringLiteral("details"), codec::toJson(error.details()));
    return json;
}

// A missing or empty code becomes "unknown". Details are decoded whenever the key is present, even
// as JSON null.
FirebaseException decodeError(const QJsonObject &json)
{
    const QString code = json.value(QStringLiteral("code")).toString();
    QVariant details;
    if (json.contains(QStringLiteral("details")))
        details = codec::fromJson(json.value(QStringLiteral("details")));
    return FirebaseException(code.isEmpty() ? QStringLiteral("unknown") : code,
        json.value(QStringLiteral("message")).toString(), details);
}

// Codes not in the table, including decodeError's "unknown", answer 500; for example, "aborted"
// gives 409 and "internal" gives 500.
int httpStatus(const QString &code)
{
    static const QHash<QString, int> statuses {
        { QStringLiteral("invalid-argument"), 400 },
        { QStringLiteral("failed-precondition"), 400 },
        { QStringLiteral("out-of-range"), 400 },
        { QStringLiteral("unauthenticated"), 401 },
        { QStringLiteral("permission-denied"), 403 },
        { QStringLiteral("not-found"), 404 },
        { QStringLiteral("already-exists"), 409 },
        { QStringLiteral("aborted"), 409 },
        { QStringLiteral("resource-exhausted"), 429 },
        { QStringLiteral("cancelled"), 499 },
        { QStringLiteral("unimplemented"), 501 },
        { QStringLiteral("unavailable"), 503 },
        { QStringLiteral("deadline-exceeded"), 504 },
        // The identity service's and the object storage's own codes.
        { QStringLiteral("invalid-credential"), 400 },
        { QStringLiteral("user-mismatch"), 400 },
        { QStringLiteral("operation-not-allowed"), 400 },
        { QStringLiteral("user-token-expired"), 401 },
        { QStringLiteral("requires-recent-login"), 401 },
        { QStringLiteral("user-not-found"), 404 },
        { QStringLiteral("object-not-found"), 404 },
        { QStringLiteral("unauthorized"), 403 },
    };
    return statuses.value(code, 500);
}

} // namespace norvind::firebase::wire
