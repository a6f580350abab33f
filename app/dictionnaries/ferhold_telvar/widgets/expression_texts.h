// The texts an expression's card, details sheet and share text are made of. The table marks a line
// break with the two characters "/n"; each text below says what takes its place.
#pragma once

#include "records/dictionary/expression.h"

#include <QList>
#include <QString>
#include <optional>

namespace norvind::app {

struct ExpressionTag {
    QString kind; // "syn" or "ant"
    QString text;
    bool operator==(const ExpressionTag &) const = default;
};

struct TranslationBlock {
    std::optional<int> number; // none for the first translation
    QString text;
    std::optional<QString> example; // none when absent or empty
    bool operator==(const TranslationBlock &) const = default;
};

namespace expression_texts {

// Each "/n" marker as an empty line.
QString emptyLines(const QString &text);
// The card's second line: the first translation in the interface language on one line; "" when
// the expression has no first translation or an empty one.
QString cardTranslation(const Expression &expression);
// The synonyms, then the antonym, each when present.
QList<ExpressionTag> tags(const Expression &expression);
// Up to three blocks, one per translation present, in the interface language.
QList<TranslationBlock> blocks(const Expression &expression);
// The text of a numbered sense without the number it may already begin with: only a leading
// "<number>." of the trimmed text goes (not one that starts a decimal such as "2.5"), then the text
// is trimmed.
QString withoutSenseNumber(const QString &text, int number);
// Whether the word is followed by the note that the translations were machine-made: the
// interface languages whose translations were made so ("fr" and "en").
bool showsTranslatedNote(const QString &languageCode);
// The share text: the word, synonyms, antonym, translations and examples, each followed by an
// empty line (the caller adds the site address).
QString shareText(const Expression &expression);

} // namespace expression_texts

} // namespace norvind::app
