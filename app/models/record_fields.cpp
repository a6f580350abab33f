#include "models/record_fields.h"

#include <limits>

namespace norvind::app::fields {

namespace {

bool isText(const QVariant &v)
{
    return v.typeId() == QMetaType::QString;
}

bool isInteger(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return true;
    case QMetaType::ULongLong:
        return v.toULongLong() <= quint64(std::numeric_limits<qint64>::max());
    default:
        return false;
    }
}

bool isNumber(const QVariant &v)
{
    return isInteger(v) || v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float;
}

[[noreturn]] void wrongType(const QString &key, const QVariant &v, const char *expected)
{
    throw ModelError(
        key, QStringLiteral("expected %1, got %2").arg(QLatin1String(expected), QLatin1String(v.typeName())));
}

[[noreturn]] void missing(const QString &key)
{
    throw ModelError(key, QStringLiteral("missing required value"));
}

// Optional sign and decimal digits only: no white space, no hexadecimal, no fraction.
std::optional<qint64> parseDecimal(const QString &s)
{
    int i = (s.startsWith(u'+') || s.startsWith(u'-')) ? 1 : 0;
    if (i == s.size())
        return std::nullopt;
    for (int j = i; j < s.size(); ++j)
        if (s.at(j) < u'0' || s.at(j) > u'9')
            return std::nullopt;
    bool ok = false;
    const qint64 n = s.toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

} // namespace

bool isAbsent(const QVariantMap &map, const QString &key)
{
    const auto it = map.constFind(key);
    return it == map.constEnd() || !it->isValid() || it->isNull();
}

qint64 rowId(const QVariantMap &map, const QString &key)
{
    if (isAbsent(map, key))
        throw ModelError(key, QStringLiteral("\"null\" is not an integer"));
    const QVariant v = map.value(key);
    if (isInteger(v))
        return v.toLongLong();
    if (isText(v)) {
        if (const auto n = parseDecimal(v.toString()))
            return *n;
        throw ModelError(key, QStringLiteral("\"%1\" is not an integer").arg(v.toString()));
    }
    wrongType(key, v, "an integer or its decimal text");
}

QString text(const QVariantMap &map, const QString &key, const QString &fallback)
{
    return optionalText(map, key).value_or(fallback);
}

std::optional<QString> optionalText(const QVariantMap &map, const QString &key)
{
    if (isAbsent(map, key))
        return std::nullopt;
    const QVariant v = map.value(key);
    if (!isText(v))
        wrongType(key, v, "text");
    return v.toString();
}

QString requiredText(const QVariantMap &map, const QString &key)
{
    if (auto t = optionalText(map, key))
        return *t;
    missing(key);
}

qint64 integer(const QVariantMap &map, const QString &key, qint64 fallback)
{
    return optionalInteger(map, key).value_or(fallback);
}

std::optional<qint64> optionalInteger(const QVariantMap &map, const QString &key)
{
    if (isAbsent(map, key))
        return std::nullopt;
    const QVariant v = map.value(key);
    if (!isInteger(v))
        wrongType(key, v, "an integer");
    return v.toLongLong();
}

double requiredNumber(const QVariantMap &map, const QString &key)
{
    if (isAbsent(map, key))
        missing(key);
    const QVariant v = map.value(key);
    if (!isNumber(v))
        wrongType(key, v, "a number");
    return v.toDouble();
}

std::optional<QDateTime> optionalTimestamp(const QVariantMap &map, const QString &key)
{
    if (isAbsent(map, key))
        return std::nullopt;
    const QVariant v = map.value(key);
    if (v.typeId() != QMetaType::QDateTime)
        wrongType(key, v, "a time stamp");
    return v.toDateTime();
}

QDateTime requiredTimestamp(const QVariantMap &map, const QString &key)
{
    if (auto t = optionalTimestamp(map, key))
        return *t;
    missing(key);
}

std::optional<bool> optionalBool(const QVariantMap &map, const QString &key)
{
    if (isAbsent(map, key))
        return std::nullopt;
    const QVariant v = map.value(key);
    if (v.typeId() != QMetaType::Bool)
        wrongType(key, v, "a boolean");
    return v.toBool();
}

QString firstUnitOrSpace(const QVariantMap &map, const QString &key)
{
    const QString t = text(map, key);
    return t.isEmpty() ? QStringLiteral(" ") : t.left(1);
}

} // namespace norvind::app::fields
