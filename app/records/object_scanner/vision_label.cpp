/*
 * Reads a vision label from a JSON map, writes it back, and prints it for debugging. An absent
 * locale is left out of the map and printed as "null".
 */
#include "records/object_scanner/vision_label.h"

#include "models/record_fields.h"

namespace norvind::app {

VisionLabel VisionLabel::fromJson(const QVariantMap &json)
{
    return { fields::requiredText(json, QStringLiteral("text")),
        fields::requiredNumber(json, QStringLiteral("score")),
        fields::optionalText(json, QStringLiteral("locale")) };
}

QVariantMap VisionLabel::toJson() const
{
    QVariantMap m { { QStringLiteral("text"), text }, { QStringLiteral("score"), score } };
    // Leaving the key out lets fromJson read it back as no locale.
    if (locale)
        m.insert(QStringLiteral("locale"), *locale);
    return m;
}

QString VisionLabel::toString() const
{
    return QStringLiteral("VisionLabel{text: %1, score: %2, locale: %3}")
        .arg(text, QString::number(score), locale.value_or(QStringLiteral("null")));
}

} // namespace norvind::app
