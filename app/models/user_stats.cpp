#include "models/user_stats.h"

#include "models/record_fields.h"

namespace norvind::app {

UserStats UserStats::fromMap(const QVariantMap &data)
{
    fields::optionalTimestamp(data, QStringLiteral("memberSince"));
    fields::optionalBool(data, QStringLiteral("premium"));
    fields::optionalTimestamp(data, QStringLiteral("lastChangeOfName"));
    return { fields::integer(data, QStringLiteral("nbPoems"), 0),
        fields::integer(data, QStringLiteral("nbComments"), 0),
        fields::integer(data, QStringLiteral("nbQuestions"), 0) };
}

} // namespace norvind::app
