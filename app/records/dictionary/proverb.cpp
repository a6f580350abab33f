/*
 * Builds proverbs from dictionary rows, whose saved flag comes from the proverb favourites, or
 * from proverb-of-the-day documents, which always start unsaved.
 */
#include "records/dictionary/proverb.h"

#include "models/record_fields.h"
#include "utils/globals.h"

namespace norvind::app {

// The parameters list the English translation before the French, but the members are initialised
// in declaration order: Russian, French, English.
Proverb::Proverb(qint64 id, QString kic, std::optional<QString> translationRu,
    std::optional<QString> translationEn, std::optional<QString> translationFr, bool isSaved)
    : SavableRecord(isSaved)
    , id(id)
    , kic(std::move(kic))
    , translationRu(std::move(translationRu))
    , translationFr(std::move(translationFr))
    , translationEn(std::move(translationEn))
{ }

std::shared_ptr<Proverb> Proverb::fromSupabase(const QVariantMap &row)
{
    const qint64 id = fields::rowId(row);
    return std::make_shared<Proverb>(id, fields::text(row, QStringLiteral("kic")),
        fields::optionalText(row, QStringLiteral("translation_ru")),
        fields::optionalText(row, QStringLiteral("translation_en")),
        fields::optionalText(row, QStringLiteral("translation_fr")), isInFavourites(QString::number(id)));
}

std::shared_ptr<Proverb> Proverb::fromJson(const QVariantMap &data)
{
    // A document without "id" gets id 1; a present value that is not an integer throws.
    const qint64 id = fields::integer(data, QStringLiteral("id"), 1);
    // isSaved is left at its default, so the favourites are not consulted for a proverb of the
    // day.
    return std::make_shared<Proverb>(id, fields::requiredText(data, QStringLiteral("title")),
        fields::optionalText(data, QStringLiteral("content")),
        fields::optionalText(data, QStringLiteral("translation_en")),
        fields::optionalText(data, QStringLiteral("translation_fr")));
}

bool Proverb::isInFavourites(const QString &id)
{
    return Globals::userFavourites().isInFavourites(FavouriteType::proverb, id);
}

} // namespace norvind::app
