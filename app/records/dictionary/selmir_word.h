// A word of the Selmir dictionary (table "selmir_telvar").
#pragma once

#include "records/dictionary/abstract_word.h"

#include <QVariantMap>
#include <optional>

namespace norvind::app {

class SelmirWord : public Word {
public:
    QString translation;
    std::optional<QString> plural;
    std::optional<QString> example;
    QString tagIndex;
    bool isExpanded = false;

    SelmirWord(qint64 id, QString word, QString translation, std::optional<QString> plural,
        std::optional<QString> example, QString tagIndex, bool isSaved);

    // From a row; throws ModelError for a bad id or a non-text value in a text column (also
    // "pronunciation", which is checked and not kept). The saved flag comes from the Selmir favourites.
    static std::shared_ptr<SelmirWord> fromSupabase(const QVariantMap &row);
    static bool isInFavourites(const QString &id);

    // word without tags, carets, the digits 1 to 9, parenthesised notes and white space.
    QString getPureWord() const override;
    QString toString() const;
};

} // namespace norvind::app
