// A word of the custom word list (table "custom_words").
#pragma once

#include "records/dictionary/abstract_word.h"

#include <QVariantMap>

namespace norvind::app {

class CustomWord : public Word {
public:
    QString translation;
    QString tagIndex;

    CustomWord(qint64 id, QString word, QString translation, QString tagIndex, bool isSaved);

    // From a row; throws ModelError for a bad id or a non-text value in a text column. The saved
    // flag comes from the custom-word favourites.
    static std::shared_ptr<CustomWord> fromSupabase(const QVariantMap &row);
    static bool isInFavourites(const QString &id);

    // Cleaned as a Selmir headword.
    QString getPureWord() const override;
    QString toString() const;
};

} // namespace norvind::app
