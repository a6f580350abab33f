#include "cleaning/sentence.h"

#include "models/record_fields.h"

namespace norvind::app {

Sentence Sentence::fromMap(const QVariantMap &data, const firebase::DocumentReference &reference)
{
    return { fields::requiredText(data, QStringLiteral("russian")),
        fields::requiredText(data, QStringLiteral("chechen")),
        fields::optionalText(data, QStringLiteral("authorEmail")), reference.id() };
}

QVariantMap Sentence::toMap() const
{
    return { { QStringLiteral("russian"), russian }, { QStringLiteral("chechen"), chechen },
        { QStringLiteral("ref"), ref }, { QStringLiteral("authorEmail"), fields::orNull(authorEmail) } };
}

} // namespace norvind::app
