/*
 * Converts a poem's text between its stored form, with line breaks as backslash and n, and what
 * the list, the details page, the share sheet and the duration label show.
 */
#include "poems/poem_texts.h"

namespace norvind::app::poem_texts {

namespace {
// The two characters backslash and n, written with an escape inside the literal, not a real line
// break.
const QString kStoredBreak = QStringLiteral("\\n");
} // namespace

QString listExcerpt(const QString &content)
{
    QString out = content;
    // Stored breaks are replaced before real ones; both kinds become a single space.
    out.replace(kStoredBreak, QStringLiteral(" "));
    out.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return out;
}

QString detailsText(const QString &content)
{
    QString out = content;
    out.replace(kStoredBreak, QStringLiteral("\n"));
    for (const QChar c : { QChar(0x04C0), QChar(0x0406), QChar(u'|'), QChar(u'1') })
        out.replace(c, QChar(0x04CF));
    return out;
}

QString shareText(const QString &title, const QString &content, const QString &site)
{
    auto plain = [](QString text) {
        text.replace(kStoredBreak, QStringLiteral("\n"));
        for (const QChar c : { QChar(0x04CF), QChar(0x04C0), QChar(0x0406), QChar(u'|'), QChar(u'1') })
            text.replace(c, QLatin1Char('l'));
        return text;
    };
    return plain(title) + QLatin1Char(' ') + plain(content) + QStringLiteral("\nDownload the app: ") + site;
}

QString storedContent(const QString &typed)
{
    QString out = typed;
    // CRLF first: replacing lone line feeds first would leave each carriage return behind, so
    // "a\r\nb" would keep its \r.
    out.replace(QStringLiteral("\r\n"), kStoredBreak);
    out.replace(QLatin1Char('\n'), kStoredBreak);
    return out;
}

QString durationText(qint64 milliseconds)
{
    if (milliseconds < 0)
        return {};
    // 205000 ms gives 205 s, shown as 0:03:25; hours are neither padded nor wrapped, so 3725000 ms
    // is 1:02:05.
    const qint64 seconds = milliseconds / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace norvind::app::poem_texts
