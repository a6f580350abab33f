// Typed reading of database rows and document data (maps from column or key to value). A missing
// key and a null value read alike; a present value of the wrong type throws ModelError naming the key.
#pragma once

#include "models/model_error.h"

#include <QDateTime>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace norvind::app::fields {

// True when the key is missing or holds a null value.
bool isAbsent(const QVariantMap &map, const QString &key);

// The id rule of the dictionary rows: an integer is used unchanged; text is parsed as a decimal
// integer; anything else (also a missing id) fails.
qint64 rowId(const QVariantMap &map, const QString &key = QStringLiteral("id"));

// Text, or the fallback when absent.
QString text(const QVariantMap &map, const QString &key, const QString &fallback = QString());
// Text, or none when absent.
std::optional<QString> optionalText(const QVariantMap &map, const QString &key);
// Text; absent fails.
QString requiredText(const QVariantMap &map, const QString &key);

// An integer, or the fallback when absent.
qint64 integer(const QVariantMap &map, const QString &key, qint64 fallback);
std::optional<qint64> optionalInteger(const QVariantMap &map, const QString &key);
// Any number (integer or floating point) as a double; absent fails.
double requiredNumber(const QVariantMap &map, const QString &key);

std::optional<QDateTime> optionalTimestamp(const QVariantMap &map, const QString &key);
QDateTime requiredTimestamp(const QVariantMap &map, const QString &key);

std::optional<bool> optionalBool(const QVariantMap &map, const QString &key);

// A value for a map being written: the value, or null when there is none.
template <typename T> QVariant orNull(const std::optional<T> &value)
{
    return value ? QVariant::fromValue(*value) : QVariant();
}

// The first UTF-16 unit of a text column, or one space when it is absent or empty (the index letter).
QString firstUnitOrSpace(const QVariantMap &map, const QString &key);

} // namespace norvind::app::fields
