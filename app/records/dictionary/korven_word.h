// A word of the Korven dictionary (table "korven_telvar").
#pragma once

#include "records/dictionary/abstract_word.h"

#include <QVariantMap>
#include <optional>

namespace norvind::app {

class KorvenWord : public Word {
public:
    QString word1; // the form the list orders and filters by, and that getPureWord cleans
    QString translation;
    std::optional<QString> translation1;
    QString tagIndex;
    bool isExpanded = false;

    KorvenWord(qint64 id, QString word, QString word1, QString translation,
        std::optional<QString> translation1, QString tagIndex, bool isSaved);

    // From a row; throws ModelError for a bad id or a non-text value in a text column. The saved
    // flag comes from the Korven favourites.
    static std::shared_ptr<KorvenWord> fromSupabase(const QVariantMap &row);
    static bool isInFavourites(const QString &id);

    // word1 without tags and carets.
    QString getPureWord() const override;
    QString toString() const;
};

} // namespace norvind::app
