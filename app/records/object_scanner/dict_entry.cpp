/*
 * Turns a dictionary candidate into a JSON map and a debug text. Both carry every field, and the
 * map stores the score under the key "relevanceScore".
 */
#include "records/object_scanner/dict_entry.h"

namespace norvind::app {

QVariantMap DictEntry::toJson() const
{
    return { { QStringLiteral("id"), id }, { QStringLiteral("ru"), ru }, { QStringLiteral("che"), che },
        { QStringLiteral("relevanceScore"), score }, { QStringLiteral("matchedLabel"), matchedLabel } };
}

QString DictEntry::toString() const
{
    return QStringLiteral("DictEntry{id: %1, ru: %2, che: %3, score: %4, matchedLabel: %5}")
        .arg(QString::number(id), ru, che, QString::number(score), matchedLabel);
}

} // namespace norvind::app
