/*
 * Splits a text into lines and tappable words, cleans a tapped word and turns it into a search
 * query.
 */
#include "text_translator/clickable_text.h"

#include "dictionnaries/korsel_telvar/screen/search_debouncer.h"

#include <QRegularExpression>

namespace norvind::app {

QStringList ClickableText::lines(const QString &text)
{
    // "a\n\nb" gives ["a", "", "b"].
    return text.split(QLatin1Char('\n'));
}

QStringList ClickableText::pieces(const QString &line)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    // "  hi there " gives ["hi", "there"].
    return line.split(blanks, Qt::SkipEmptyParts);
}

QString ClickableText::cleanPiece(const QString &piece)
{
    static const QRegularExpression punctuation(QStringLiteral("[.,/;]"));
    QString out = piece;
    // "word," gives "word", and "..." gives "".
    out.remove(punctuation);
    return out;
}

QString ClickableText::searchQuery(const QString &word)
{
    return SearchDebouncer::normaliseQuery(word);
}

} // namespace norvind::app
