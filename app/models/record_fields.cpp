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

bool isTimestamp(const QVariant &v)
{
    return v.typeId() == QMetaType::QDateTime;
}

bool isBool(const QVariant &v)
{
    return v.typeId() == QMetaType::Bool;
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

// The value when present; none when absent; a present value the predicate refuses fails.
std::optional<QVariant> checked(
    const QVariantMap &map, const QString &key, bool (*accepts)(const QVariant &), const char *expected)
{
    if (isAbsent(map, key))
        return std::nullopt;
    QVariant v = map.value(key);
    if (!accepts(v))
        wrongType(key, v, expected);
    return v;
}

QVariant required(
    const QVariantMap &map, const QString &key, bool (*accepts)(const QVariant &), const char *expected)
{
    if (auto v = checked(map, key, accepts, expected))
        return *v;
    missing(key);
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
    const auto v = checked(map, key, isText, "text");
    return v ? std::optional<QString>(v->toString()) : std::nullopt;
}

QString requiredText(const QVariantMap &map, const QString &key)
{
    return required(map, key, isText, "text").toString();
}

qint64 integer(const QVariantMap &map, const QString &key, qint64 fallback)
{
    return optionalInteger(map, key).value_or(fallback);
}

std::optional<qint64> optionalInteger(const QVariantMap &map, const QString &key)
{
    const auto v = checked(map, key, isInteger, "an integer");
    return v ? std::optional<qint64>(v->toLongLong()) : std::nullopt;
}

double requiredNumber(const QVariantMap &map, const QString &key)
{
    return required(map, key, isNumber, "a number").toDouble();
}

std::optional<QDateTime> optionalTimestamp(const QVariantMap &map, const QString &key)
{
    const auto v = checked(map, key, isTimestamp, "a time stamp");
    return v ? std::optional<QDateTime>(v->toDateTime()) : std::nullopt;
}

QDateTime requiredTimestamp(const QVariantMap &map, const QString &key)
{
    return required(map, key, isTimestamp, "a time stamp").toDateTime();
}

std::optional<bool> optionalBool(const QVariantMap &map, const QString &key)
{
    const auto v = checked(map, key, isBool, "a boolean");
    return v ? std::optional<bool>(v->toBool()) : std::nullopt;
}

QString firstUnitOrSpace(const QVariantMap &map, const QString &key)
{
    const QString t = text(map, key);
    return t.isEmpty() ? QStringLiteral(" ") : t.left(1);
}

} // namespace norvind::app::fields
