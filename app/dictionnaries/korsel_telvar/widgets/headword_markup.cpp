#include "dictionnaries/korsel_telvar/widgets/headword_markup.h"

#include <QRegularExpression>

namespace norvind::app {

namespace {

bool isVowel(QChar c)
{
    static const QString vowels = QStringLiteral("аеёиоуыэюяАЕЁИОУЫЭЮЯ");
    return vowels.contains(c);
}

QString superscriptDigits(QStringView digits)
{
    static const char16_t superscripts[]
        = { 0x2070, 0x00B9, 0x00B2, 0x00B3, 0x2074, 0x2075, 0x2076, 0x2077, 0x2078, 0x2079 };
    QString out;
    for (const QChar digit : digits)
        out += QChar(superscripts[digit.unicode() - u'0']);
    return out;
}

} // namespace

QString headwordRichText(const QString &headword)
{
    static const QRegularExpression superscript(QStringLiteral("\\G<sup>([0-9]+)</sup>"));
    const QLatin1String boldOpen("<b>");
    const QLatin1String boldClose("</b>");
    QString out;
    bool bold = false;
    for (qsizetype i = 0; i < headword.size();) {
        const QStringView rest = QStringView(headword).mid(i);
        if (rest.startsWith(boldOpen) && !bold && headword.indexOf(boldClose, i + boldOpen.size()) >= 0) {
            out += boldOpen;
            bold = true;
            i += boldOpen.size();
        } else if (rest.startsWith(boldClose) && bold) {
            out += boldClose;
            bold = false;
            i += boldClose.size();
        } else if (const QRegularExpressionMatch m = rest.startsWith(QLatin1String("<sup>"))
                       ? superscript.match(headword, i)
                       : QRegularExpressionMatch();
                   m.hasMatch()) {
            out += superscriptDigits(m.capturedView(1));
            i += m.capturedLength();
        } else if (headword.at(i) == u'^') {
            if (i > 0 && isVowel(headword.at(i - 1)))
                out += QChar(0x0301);
            ++i;
        } else {
            out += QString(headword.at(i)).toHtmlEscaped();
            ++i;
        }
    }
    return out;
}

} // namespace norvind::app
