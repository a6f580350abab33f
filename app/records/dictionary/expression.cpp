/*
 * Builds expressions from two sources that share the text columns: database rows, which always
 * carry an id, and expression-of-the-day documents, where the id may be missing. It also rewrites
 * the phrase for display by replacing special characters.
 */
#include "records/dictionary/expression.h"

#include "models/record_fields.h"
#include "utils/globals.h"

#include <QRegularExpression>

namespace norvind::app {

namespace {

// The fields both sources fill alike; "synonym2" is read from rows only.
void readTexts(Expression &e, const QVariantMap &m)
{
    // Every column goes through optionalText, so a missing column reads as none, while a present
    // value that is not text throws.
    auto opt = [&m](const char *key) { return fields::optionalText(m, QString::fromLatin1(key)); };
    e.translation = opt("translation");
    e.example = opt("example");
    e.synonym = opt("synonym");
    e.example2 = opt("example2");
    e.translation2 = opt("translation2");
    e.translation3 = opt("translation3");
    e.translationFr = opt("translation_fr");
    e.translationEn = opt("translation_en");
    e.translationFr2 = opt("translation_fr2");
    e.translationEn2 = opt("translation_en2");
    e.translationFr3 = opt("translation_fr3");
    e.translationEn3 = opt("translation_en3");
    e.antonym = opt("antonym");
    e.example3 = opt("example3");
    // Checked, not kept.
    opt("translation4");
    opt("example4");
}

} // namespace

std::shared_ptr<Expression> Expression::fromSupabase(const QVariantMap &row)
{
    auto e = std::make_shared<Expression>();
    e->id = fields::rowId(row);
    e->word = fields::text(row, QStringLiteral("word"));
    readTexts(*e, row);
    e->synonym2 = fields::optionalText(row, QStringLiteral("synonym2"));
    // The id was set by rowId on the line above, so dereferencing it here is valid.
    e->isSaved = isInFavourites(QString::number(*e->id));
    return e;
}

std::shared_ptr<Expression> Expression::fromJson(const QVariantMap &data)
{
    auto e = std::make_shared<Expression>();
    e->id = fields::optionalInteger(data, QStringLiteral("id"));
    e->word = fields::requiredText(data, QStringLiteral("word"));
    readTexts(*e, data);
    // Without an id the favourites are never consulted and the expression stays unsaved.
    e->isSaved = e->id && isInFavourites(QString::number(*e->id));
    return e;
}

bool Expression::isInFavourites(const QString &id)
{
    return Globals::userFavourites().isInFavourites(FavouriteType::expression, id);
}

QString Expression::replaceSpecialCharacters() const
{
    static const QRegularExpression re(QStringLiteral("Ӏ|ӏ|\\(й, д, б\\.\\)|\\(й, д, б\\)"));
    QString out;
    qsizetype last = 0;
    // Copies the text between matches and swaps in each match. Both palochka letters are single
    // characters, so a match of length 1 becomes "l" and either note becomes a space. Example:
    // "aӀb (й, д, б.)" becomes "alb  ", with the original space kept before the new one.
    for (auto it = re.globalMatch(word); it.hasNext();) {
        const auto m = it.next();
        out += QStringView(word).mid(last, m.capturedStart() - last);
        out += m.capturedLength() == 1 ? QStringLiteral("l") : QStringLiteral(" ");
        last = m.capturedEnd();
    }
    out += QStringView(word).mid(last);
    return out;
}

} // namespace norvind::app
