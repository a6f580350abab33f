/*
 * Reads a custom-word row, checks its saved flag against the custom-word favourites, and strips
 * markup from its headword the same way a Selmir headword is stripped.
 */
#include "records/dictionary/custom_word.h"

#include "models/record_fields.h"
#include "utils/globals.h"

namespace norvind::app {

CustomWord::CustomWord(qint64 id, QString word, QString translation, QString tagIndex, bool isSaved)
    : Word(id, std::move(word), isSaved)
    , translation(std::move(translation))
    , tagIndex(std::move(tagIndex))
{ }

std::shared_ptr<CustomWord> CustomWord::fromSupabase(const QVariantMap &row)
{
    // rowId throws for a bad id before any other column is read, and the favourites are then
    // checked by the id written in decimal.
    const qint64 id = fields::rowId(row);
    return std::make_shared<CustomWord>(id, fields::text(row, QStringLiteral("word")),
        fields::text(row, QStringLiteral("translation")),
        fields::firstUnitOrSpace(row, QStringLiteral("word")), isInFavourites(QString::number(id)));
}

bool CustomWord::isInFavourites(const QString &id)
{
    return Globals::userFavourites().isInFavourites(FavouriteType::customWord, id);
}

QString CustomWord::getPureWord() const
{
    // A copy is made because remove changes the string in place. Example: "ab (note) 2" becomes
    // "ab", since the spaces, the note and the digit are all removed.
    return QString(word).remove(markupNotesAndSpacePattern());
}

QString CustomWord::toString() const
{
    return QStringLiteral("CustomWord{id: %1, word: %2, translation: %3, tagIndex: %4}")
        .arg(QString::number(id), word, translation, tagIndex);
}

} // namespace norvind::app
