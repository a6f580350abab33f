// A proverb (table "kicanash", or the proverb of the day): the Chechen text, its translations and the
// saved flag with its listeners.
#pragma once

#include "models/change_notifier.h"

#include <QString>
#include <QVariantMap>
#include <memory>
#include <optional>

namespace norvind::app {

class Proverb : public SavableRecord {
public:
    qint64 id;
    QString kic;
    std::optional<QString> translationRu;
    std::optional<QString> translationFr;
    std::optional<QString> translationEn;

    Proverb(qint64 id, QString kic, std::optional<QString> translationRu,
        std::optional<QString> translationEn, std::optional<QString> translationFr, bool isSaved = false);

    // From a row: the id rule, "kic" the empty text when missing, a present non-text value fails
    // with ModelError naming the column. Saved when among the favourites.
    static std::shared_ptr<Proverb> fromSupabase(const QVariantMap &row);
    // From a proverb-of-the-day document: "title" (required) is the proverb, "content" the Russian
    // translation, "id" an integer defaulting to 1. Starts unsaved.
    static std::shared_ptr<Proverb> fromJson(const QVariantMap &data);
    static bool isInFavourites(const QString &id);
};

using ProverbPtr = std::shared_ptr<Proverb>;

} // namespace norvind::app
