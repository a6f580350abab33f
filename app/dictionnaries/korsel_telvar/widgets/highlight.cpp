#include "dictionnaries/korsel_telvar/widgets/highlight.h"

#include "utils/utils.h"

#include <QHash>
#include <vector>

namespace norvind::app {

QList<HighlightSpan> highlightSpans(const QString &text, const QString &term)
{
    QList<HighlightSpan> spans;
    if (term.isEmpty()) {
        if (!text.isEmpty())
            spans.push_back({ text, false });
        return spans;
    }
    const QString lowerText = text.toLower();
    const QString lowerTerm = term.toLower();
    // Lower-casing keeps the length of almost every text; positions of the lower-cased text map to
    // the shown text only then, so a text whose length changes is matched case-sensitively.
    const bool mapped = lowerText.size() == text.size();
    const QString &haystack = mapped ? lowerText : text;
    const QString &needle = mapped ? lowerTerm : term;
    qsizetype pos = 0;
    while (pos <= haystack.size()) {
        const qsizetype at = haystack.indexOf(needle, pos);
        if (at < 0)
            break;
        if (at > pos)
            spans.push_back({ text.mid(pos, at - pos), false });
        spans.push_back({ text.mid(at, needle.size()), true });
        pos = at + needle.size();
    }
    if (pos < text.size())
        spans.push_back({ text.mid(pos), false });
    return spans;
}

QString highlightRichText(const QString &text, const QString &term, const QString &highlightBackground)
{
    QString out;
    for (const HighlightSpan &s : highlightSpans(text, term)) {
        QString escaped = s.text.toHtmlEscaped();
        escaped.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
        if (!s.highlighted) {
            out += escaped;
        } else if (highlightBackground.isEmpty()) {
            out += QStringLiteral("<span style=\"font-weight:700\">") + escaped + QStringLiteral("</span>");
        } else {
            out += QStringLiteral("<span style=\"font-weight:700; background-color:%1\">")
                       .arg(highlightBackground)
                + escaped + QStringLiteral("</span>");
        }
    }
    return out;
}

namespace {

// Latin letters without a canonical decomposition, folded as the common diacritic-removal table does.
const QHash<char16_t, QString> &foldTable()
{
    static const QHash<char16_t, QString> t = {
        { u'Ø', QStringLiteral("O") },
        { u'ø', QStringLiteral("o") },
        { u'Æ', QStringLiteral("AE") },
        { u'æ', QStringLiteral("ae") },
        { u'Œ', QStringLiteral("OE") },
        { u'œ', QStringLiteral("oe") },
        { u'ß', QStringLiteral("ss") },
        { u'Đ', QStringLiteral("D") },
        { u'đ', QStringLiteral("d") },
        { u'Ð', QStringLiteral("D") },
        { u'ð', QStringLiteral("d") },
        { u'Ħ', QStringLiteral("H") },
        { u'ħ', QStringLiteral("h") },
        { u'Ł', QStringLiteral("L") },
        { u'ł', QStringLiteral("l") },
        { u'Ŀ', QStringLiteral("L") },
        { u'ŀ', QStringLiteral("l") },
        { u'Ŧ', QStringLiteral("T") },
        { u'ŧ', QStringLiteral("t") },
        { u'ı', QStringLiteral("i") },
        { u'Þ', QStringLiteral("TH") },
        { u'þ', QStringLiteral("th") },
    };
    return t;
}

bool isCombiningMark(QChar c)
{
    return c.unicode() >= 0x0300 && c.unicode() <= 0x036F;
}

} // namespace

QString removeDiacritics(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (isCombiningMark(c))
            continue;
        if (c.script() == QChar::Script_Latin && c.unicode() > 0x7F) {
            if (const auto it = foldTable().constFind(c.unicode()); it != foldTable().constEnd()) {
                out += *it;
                continue;
            }
            // Only Latin letters are folded: a Cyrillic "й" or "ё" stays as it is.
            const QString d = c.decomposition();
            if (c.decompositionTag() == QChar::Canonical && !d.isEmpty()) {
                for (QChar part : d)
                    if (!isCombiningMark(part))
                        out += part;
                continue;
            }
        }
        out += c;
    }
    return out;
}

QString getTermWithDiacritics(const QString &translation, const QString &term)
{
    // Diacritic-free form -> original token, in order of first appearance; a later token with the
    // same form replaces the earlier one in its place.
    std::vector<std::pair<QString, QString>> pairs;
    QHash<QString, size_t> index;
    for (const QString &token : translation.split(QLatin1Char(' '))) {
        const QString form = removeDiacritics(token);
        if (const auto it = index.constFind(form); it != index.constEnd()) {
            pairs[*it].second = token;
        } else {
            index.insert(form, pairs.size());
            pairs.emplace_back(form, token);
        }
    }
    for (const auto &[form, token] : pairs)
        if (form.contains(term))
            return token;
    return term;
}

QString Highlighter::palochka(const QString &text) const
{
    return Utils::placePalotchkInString(text);
}

QString Highlighter::stripHtml(const QString &text) const
{
    return Utils::stripHtmlIfNeeded(text);
}

} // namespace norvind::app
