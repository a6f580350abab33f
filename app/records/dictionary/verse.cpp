/*
 * Turns a Quran search row into a Verse value.
 */
#include "records/dictionary/verse.h"

#include "models/record_fields.h"

namespace norvind::app {

Verse Verse::fromSupabase(const QVariantMap &row)
{
    return { fields::requiredText(row, QStringLiteral("text")),
        fields::optionalText(row, QStringLiteral("reference")) };
}

} // namespace norvind::app
