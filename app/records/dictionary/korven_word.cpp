/*
 * Reads a Korven dictionary row, checks its saved flag against the Korven favourites, and gives
 * the headword without markup for search, taken from word1 rather than word.
 */
#include "records/dictionary/korven_word.h"

#include "models/record_fields.h"
#include "utils/globals.h"

namespace norvind::app {

KorvenWord::KorvenWord(qint64 id, QString word, QString word1, QString translation,
    std::optional<QString> translation1, QString tagIndex, bool isSaved)
    : Word(id, std::move(word), isSaved)
    , word1(std::move(word1))
    , translation(std::move(translation))
    , translation1(std::move(translation1))
    , tagIndex(std::move(tagIndex))
{ }

std::shared_ptr<KorvenWord> KorvenWord::fromSupabase(const QVariantMap &row)
{
    const qint64 id = fields::rowId(row);
    // The translations are read from the "translate" and "translate1" columns, and the tag index
    // is derived from the "word" column.
    return std::make_shared<KorvenWord>(id, fields::text(row, QStringLiteral("word")),
        fields::text(row, QStringLiteral("word1")), fields::text(row, QStringLiteral("translate")),
        fields::optionalText(row, QStringLiteral("translate1")),
        fields::firstUnitOrSpace(row, QStringLiteral("word")), isInFavourites(QString::number(id)));
}

bool KorvenWord::isInFavourites(const QString &id)
{
    return Globals::userFavourites().isInFavourites(FavouriteType::korvenWord, id);
}

QString KorvenWord::getPureWord() const
{
    // Only tags and carets are removed here, so digits, notes and spaces stay in place. Example:
    // "<b>ab</b>^c" becomes "abc".
    return QString(word1).remove(markupPattern());
}

QString KorvenWord::toString() const
{
    // Optional and boolean fields are written out as the words null, true and false.
    return QStringLiteral("KorvenWord{id: %1, word: %2, word1: %3, translation: %4, translation1: %5, "
                          "tagIndex: %6, isExpanded: %7, isSaved: %8}")
        .arg(QString::number(id), word, word1, translation, translation1.value_or(QStringLiteral("null")),
            tagIndex, isExpanded ? QStringLiteral("true") : QStringLiteral("false"),
            isSaved ? QStringLiteral("true") : QStringLiteral("false"));
}

} // namespace norvind::app
