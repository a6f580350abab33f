/*
 * Reads a Selmir dictionary row, checks its saved flag against the Selmir favourites, and gives a
 * headword with notes and spacing removed for search.
 */
#include "records/dictionary/selmir_word.h"

#include "models/record_fields.h"
#include "utils/globals.h"

namespace norvind::app {

SelmirWord::SelmirWord(qint64 id, QString word, QString translation, std::optional<QString> plural,
    std::optional<QString> example, QString tagIndex, bool isSaved)
    : Word(id, std::move(word), isSaved)
    , translation(std::move(translation))
    , plural(std::move(plural))
    , example(std::move(example))
    , tagIndex(std::move(tagIndex))
{ }

std::shared_ptr<SelmirWord> SelmirWord::fromSupabase(const QVariantMap &row)
{
    const qint64 id = fields::rowId(row);
    // The value is read only for its type check, so a non-text pronunciation rejects the row.
    fields::optionalText(row, QStringLiteral("pronunciation"));
    return std::make_shared<SelmirWord>(id, fields::text(row, QStringLiteral("word")),
        fields::text(row, QStringLiteral("translation")), fields::optionalText(row, QStringLiteral("plural")),
        fields::optionalText(row, QStringLiteral("example")),
        fields::firstUnitOrSpace(row, QStringLiteral("word")), isInFavourites(QString::number(id)));
}

bool SelmirWord::isInFavourites(const QString &id)
{
    return Globals::userFavourites().isInFavourites(FavouriteType::selmirWord, id);
}

QString SelmirWord::getPureWord() const
{
    // A copy is cleaned so the stored word stays as it is. Example: "ab (x) 2" becomes "ab", since
    // the note, the digit and both spaces are removed.
    return QString(word).remove(markupNotesAndSpacePattern());
}

QString SelmirWord::toString() const
{
    // Only some of the fields are printed; plural and isSaved are left out.
    return QStringLiteral("SelmirWord{id: %1, word: %2, translation: %3, example: %4, tagIndex: %5, "
                          "isExpanded: %6}")
        .arg(QString::number(id), word, translation, example.value_or(QStringLiteral("null")), tagIndex,
            isExpanded ? QStringLiteral("true") : QStringLiteral("false"));
}

} // namespace norvind::app
