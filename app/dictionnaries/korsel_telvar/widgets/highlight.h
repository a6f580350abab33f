// The highlight rule of the word and verse views (occurrences of a term, case ignored, drawn in a
// second style) and the Korven view's highlight term, the stressed form of the searched word.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace norvind::app {

struct HighlightSpan {
    QString text;
    bool highlighted = false;
    bool operator==(const HighlightSpan &) const = default;
};

// The text cut into normal and highlighted runs: scanning from the start, the earliest occurrence of
// the term (both lower-cased) at or after the position is highlighted, and the scan goes on after
// it. An empty term highlights nothing. The runs keep the text's own case.
QList<HighlightSpan> highlightSpans(const QString &text, const QString &term);

// The runs as rich text: normal runs escaped, highlighted runs in bold (weight 700), on the given
// background colour when it is valid ("#rrggbbaa" or a name).
QString highlightRichText(const QString &text, const QString &term, const QString &highlightBackground = {});

// Combining marks (U+0300 to U+036F) dropped and accented Latin letters folded to their base letters.
QString removeDiacritics(const QString &text);

// The token of the translation (split at spaces) whose diacritic-free form first contains the term;
// the term itself when none does.
QString getTermWithDiacritics(const QString &translation, const QString &term);

// The rules for the views.
class Highlighter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE QString richText(
        const QString &text, const QString &term, const QString &background = {}) const
    {
        return highlightRichText(text, term, background);
    }
    Q_INVOKABLE QString termWithDiacritics(const QString &translation, const QString &term) const
    {
        return getTermWithDiacritics(translation, term);
    }
    Q_INVOKABLE QString palochka(const QString &text) const;
    Q_INVOKABLE QString stripHtml(const QString &text) const;
};

} // namespace norvind::app
