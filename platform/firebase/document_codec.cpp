// Typed JSON form, index keys and input checks of the embedded document store.
#include "firebase/document_codec.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <limits>

namespace norvind::firebase::codec {

namespace {

[[noreturn]] void invalid(const QString &message)
{
    // Every check in this file reports its failure through this one exception code.
    throw FirebaseException(QStringLiteral("invalid-argument"), message);
}

// "__name__" qualifies; "____" has only 4 characters and does not, while "__a__" with 5 does.
bool isReserved(const QString &segment)
{
    return segment.size() > 4 && segment.startsWith(QLatin1String("__"))
        && segment.endsWith(QLatin1String("__"));
}

const QString kDoubleTag = QStringLiteral("$d");
const QString kTimeTag = QStringLiteral("$t");

QString escapeKey(const QString &key)
{
    // The extra "$" is removed by unescapeKey when the document is read.
    return key.startsWith(QLatin1Char('$')) ? QLatin1Char('$') + key : key;
}

QString unescapeKey(const QString &key)
{
    return key.startsWith(QLatin1String("$$")) ? key.mid(1) : key;
}

void checkValue(const QVariant &value, int depth, const QString &where);

// Checks the depth of the map itself, then validates each key as a field name and each value one
// level deeper, naming it by its dotted path.
void checkMap(const QVariantMap &map, int depth, const QString &where)
{
    if (depth > kMaxDepth)
        invalid(QStringLiteral("%1 is nested more than %2 levels deep").arg(where).arg(kMaxDepth));
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        checkFieldName(it.key());
        checkValue(it.value(), depth + 1, where + QLatin1Char('.') + it.key());
    }
}

void checkValue(const QVariant &value, int depth, const QString &where)
{
    if (depth > kMaxDepth)
        invalid(QStringLiteral("%1 is nested more than %2 levels deep").arg(where).arg(kMaxDepth));
    // Sentinels reach this check only below the top level; checkWriteData handles top-level ones
    // before calling here.
    if (isFieldValue(value))
        invalid(QStringLiteral("%1: a field value sentinel may only stand at the top level").arg(where));
    switch (value.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Long:
    case QMetaType::Short:
    case QMetaType::UShort:
        return;
    case QMetaType::ULongLong:
    case QMetaType::ULong:
        // Stored integers are qint64, so an unsigned value above its maximum is refused; for
        // example 2^63 fails, while 2^63 - 1 passes.
        if (value.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
            invalid(QStringLiteral("%1: the integer is too large").arg(where));
        return;
    case QMetaType::Double:
    case QMetaType::Float:
        // NaN and infinities are refused.
        if (!std::isfinite(value.toDouble()))
            invalid(QStringLiteral("%1: the number is not finite").arg(where));
        return;
    case QMetaType::QString:
        if (!isValidText(value.toString()))
            invalid(QStringLiteral("%1: the text is not valid Unicode").arg(where));
        return;
    case QMetaType::QDateTime:
        if (!value.toDateTime().isValid())
            invalid(QStringLiteral("%1: the time stamp is not valid").arg(where));
        return;
    case QMetaType::QStringList:
        for (const QString &s : value.toStringList())
            if (!isValidText(s))
                invalid(QStringLiteral("%1: the text is not valid Unicode").arg(where));
        return;
    case QMetaType::QVariantList:
        // Each list element counts as one more level, so nesting lists also reaches kMaxDepth.
        for (const QVariant &v : value.toList())
            checkValue(v, depth + 1, where);
        return;
    case QMetaType::QVariantMap:
        // The depth is passed on unchanged: checkMap checks it, then adds one for each child.
        checkMap(value.toMap(), depth, where);
        return;
    default:
        // Any type outside the handled cases is refused, and the message names it.
        invalid(QStringLiteral("%1: values of type %2 cannot be stored")
                    .arg(where, QString::fromLatin1(value.typeName())));
    }
}

} // namespace

QJsonValue toJson(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        return QJsonValue(QJsonValue::Null);
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Double:
    case QMetaType::Float:
        // JSON has one number type, so doubles are wrapped as {"$d": x} to come back as doubles;
        // 2.0 would otherwise read back as the integer 2.
        return QJsonObject { { kDoubleTag, value.toDouble() } };
    case QMetaType::QString:
        return value.toString();
    case QMetaType::QDateTime:
        // Time stamps travel as {"$t": milliseconds since the epoch}.
        return QJsonObject { { kTimeTag, value.toDateTime().toMSecsSinceEpoch() } };
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        QJsonArray array;
        for (const QVariant &v : value.toList())
            array.append(toJson(v));
        return array;
    }
    case QMetaType::QVariantMap: {
        QJsonObject object;
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            object.insert(escapeKey(it.key()), toJson(it.value()));
        return object;
    }
    default:
        // Integer types reach this branch and are written as plain numbers.
        return QJsonValue(value.toLongLong());
    }
}

QVariant fromJson(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return QVariant::fromValue(nullptr);
    case QJsonValue::Bool:
        return value.toBool();
    case QJsonValue::Double: {
        // A plain number is an integer; a fraction or a number beyond 64 bits is refused rather
        // than stored as another value (fractions travel tagged).
        const qint64 integer = value.toInteger();
        // For 3.0, toInteger gives 3 and the comparison holds; for 2.5, toInteger falls back to 0,
        // which differs from 2.5, so the value is refused.
        if (double(integer) != value.toDouble())
            invalid(QStringLiteral("the number %1 is not an integer").arg(value.toDouble()));
        return QVariant(integer);
    }
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Array: {
        QVariantList list;
        const QJsonArray array = value.toArray();
        list.reserve(array.size());
        for (const auto &v : array)
            list.append(fromJson(v));
        return list;
    }
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        // Only a one-key object with a tag is decoded as a tagged value; escaping means a user map
        // never carries a bare tag key.
        if (object.size() == 1) {
            if (object.contains(kDoubleTag))
                return object.value(kDoubleTag).toDouble();
            if (object.contains(kTimeTag))
                return QDateTime::fromMSecsSinceEpoch(object.value(kTimeTag).toInteger(), Qt::UTC);
        }
        QVariantMap map;
        for (auto it = object.begin(); it != object.end(); ++it)
            map.insert(unescapeKey(it.key()), fromJson(it.value()));
        return map;
    }
    }
    // Every QJsonValue type returns inside the switch, so this line is only a fallback.
    return {};
}

bool isValidText(const QString &text)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        // A high surrogate must be followed by a low one, and the pair is skipped together; a low
        // surrogate met on its own makes the text invalid.
        if (c.isHighSurrogate()) {
            if (i + 1 >= n || !text.at(i + 1).isLowSurrogate())
                return false;
            ++i;
        } else if (c.isLowSurrogate()) {
            return false;
        }
    }
    return true;
}

QStringList checkPath(const QString &path, PathKind kind, bool privileged)
{
    if (path.isEmpty())
        invalid(QStringLiteral("the path is empty"));
    if (!isValidText(path))
        invalid(QStringLiteral("the path is not valid Unicode"));
    QStringList segments = path.split(QLatin1Char('/'));
    for (const QString &segment : std::as_const(segments)) {
        // Leading, trailing and doubled slashes produce empty segments; for example "a//b" splits
        // into "a", "" and "b".
        if (segment.isEmpty())
            invalid(QStringLiteral("the path \"%1\" has an empty segment").arg(path));
        if (segment == QLatin1String(".") || segment == QLatin1String(".."))
            invalid(QStringLiteral("the path \"%1\" has a \".\" or \"..\" segment").arg(path));
        // The limit counts UTF-8 bytes, not characters.
        if (segment.toUtf8().size() > kMaxSegmentBytes)
            invalid(QStringLiteral("a segment of the path is longer than %1 bytes").arg(kMaxSegmentBytes));
        // Only privileged callers may use reserved names such as "__name__".
        if (!privileged && isReserved(segment))
            invalid(QStringLiteral("the path segment \"%1\" is reserved").arg(segment));
        // A line break or other control character would blur the store's change notices (which
        // separate paths by a line break) and the logs.
        if (std::any_of(segment.cbegin(), segment.cend(),
                [](QChar c) { return c.category() == QChar::Other_Control; }))
            invalid(QStringLiteral("a segment of the path holds a control character"));
    }
    // Segments alternate collection and document, so an even count is a document: "users/alice"
    // has 2, "users" and "users/alice/posts" have 1 and 3.
    const bool isDocument = segments.size() % 2 == 0;
    if (kind == PathKind::Document && !isDocument)
        invalid(QStringLiteral("\"%1\" is not a document path").arg(path));
    if (kind == PathKind::Collection && isDocument)
        invalid(QStringLiteral("\"%1\" is not a collection path").arg(path));
    return segments;
}

void checkStoredPath(const QString &path)
{
    // Measured in UTF-8 bytes of the whole path, not per segment.
    if (path.toUtf8().size() > kMaxPathBytes)
        invalid(QStringLiteral("a document path is longer than %1 bytes").arg(kMaxPathBytes));
}

void checkFieldName(const QString &name)
{
    if (name.isEmpty())
        invalid(QStringLiteral("a field name is empty"));
    if (!isValidText(name))
        invalid(QStringLiteral("a field name is not valid Unicode"));
    if (name.contains(QLatin1Char('.')) || name.contains(QLatin1Char('/')))
        invalid(QStringLiteral("the field name \"%1\" holds a dot or a slash").arg(name));
    // Unlike path segments, reserved field names are refused for every caller.
    if (isReserved(name))
        invalid(QStringLiteral("the field name \"%1\" is reserved").arg(name));
    if (name.toUtf8().size() > kMaxSegmentBytes)
        invalid(QStringLiteral("a field name is longer than %1 bytes").arg(kMaxSegmentBytes));
}

bool isFieldValue(const QVariant &value)
{
    return value.metaType() == QMetaType::fromType<FieldValue>();
}

void checkWriteData(const DocumentData &data, bool allowDelete)
{
    for (auto it = data.cbegin(); it != data.cend(); ++it) {
        checkFieldName(it.key());
        if (isFieldValue(it.value())) {
            const FieldValue fv = it.value().value<FieldValue>();
            if (fv.kind() == FieldValue::Kind::Delete && !allowDelete)
                invalid(QStringLiteral("deleteField is only allowed in an update or a merging set"));
            if (fv.kind() == FieldValue::Kind::ArrayUnion || fv.kind() == FieldValue::Kind::ArrayRemove)
                checkValue(fv.operand(), 1, it.key());
            if (fv.kind() == FieldValue::Kind::Maximum) {
                checkValue(fv.operand(), 1, it.key());
                // The operand's normalised type decides: an int 5 becomes qint64 and passes, a
                // text value fails.
                const int type = normalise(fv.operand()).typeId();
                if (type != QMetaType::LongLong && type != QMetaType::Double && type != QMetaType::QDateTime)
                    invalid(QStringLiteral("%1: a maximum needs a number or a time stamp").arg(it.key()));
            }
            // Skips checkValue, which would refuse the sentinel.
            continue;
        }
        checkValue(it.value(), 1, it.key());
    }
}

QVariant normalise(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        return QVariant::fromValue(nullptr);
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toDouble();
    case QMetaType::QString:
        return value.toString();
    case QMetaType::QDateTime:
        return value.toDateTime().toUTC();
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        QVariantList out;
        for (const QVariant &v : value.toList())
            out.append(normalise(v));
        return out;
    }
    case QMetaType::QVariantMap: {
        QVariantMap out;
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            out.insert(it.key(), normalise(it.value()));
        return out;
    }
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Long:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::ULongLong:
    case QMetaType::ULong:
        // Every integer type is stored as qint64.
        return QVariant(value.toLongLong());
    default:
        invalid(
            QStringLiteral("values of type %1 cannot be stored").arg(QString::fromLatin1(value.typeName())));
    }
}

QByteArray encode(const DocumentData &data)
{
    // The data goes through toJson as one value, and the resulting object is written as compact
    // JSON text.
    return QJsonDocument(toJson(QVariant(data)).toObject()).toJson(QJsonDocument::Compact);
}

DocumentData decode(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // Text that does not parse, or whose top level is not an object, is reported as data-loss.
    if (!document.isObject())
        throw FirebaseException(
            QStringLiteral("data-loss"), QStringLiteral("a stored document cannot be read"));
    // A stored plain number with a fraction still raises invalid-argument from fromJson.
    return fromJson(document.object()).toMap();
}

IndexKey indexKey(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        // Every null gets the same key, so nulls compare equal and sort first.
        return { 0, QVariant(qint64(0)) };
    case QMetaType::Bool:
        return { 1, QVariant(qint64(value.toBool() ? 1 : 0)) };
    case QMetaType::Double:
    case QMetaType::Float:
        // Doubles and integers share rank 2, so SQLite compares 2.5 with 3 as numbers.
        return { 2, value.toDouble() };
    case QMetaType::QDateTime:
        return { 3, QVariant(value.toDateTime().toMSecsSinceEpoch()) };
    case QMetaType::QString:
        return { 4, value.toString() };
    case QMetaType::QStringList:
    case QMetaType::QVariantList:
        return { 5,
            QString::fromUtf8(QJsonDocument(toJson(value).toArray()).toJson(QJsonDocument::Compact)) };
    case QMetaType::QVariantMap:
        return { 6,
            QString::fromUtf8(QJsonDocument(toJson(value).toObject()).toJson(QJsonDocument::Compact)) };
    default:
        // Integer types reach this branch and share the number rank.
        return { 2, QVariant(value.toLongLong()) };
    }
}

} // namespace norvind::firebase::codec
