/*
 * Snack-bar shortcuts and text helpers: the show methods pass a kind to showSnack, which reaches
 * the host through Globals for a three-second snack, and the text helpers depend only on their
 * input.
 */
#include "utils/utils.h"

#include "utils/globals.h"

#include <toolkit/localization.h>

#include <QRegularExpression>
#include <QTextDocument>

namespace norvind::app {

namespace {

void showSnack(const QString &message, toolkit::SnackBarHost::Kind kind)
{
    // Without a mounted host nothing is shown and nothing is reported.
    Globals::instance().scaffoldMessengerKey()->show(message, kind, 3000);
}

// QTextDocument parses the HTML and gives back its text, so tags vanish and references such as
// "&amp;" become characters.
QString htmlText(const QString &html)
{
    QTextDocument doc;
    doc.setHtml(html);
    return doc.toPlainText();
}

} // namespace

void Utils::showError(const QString &message)
{
    showSnack(message, toolkit::SnackBarHost::Kind::Error);
}
void Utils::showSuccess(const QString &message)
{
    showSnack(message, toolkit::SnackBarHost::Kind::Success);
}
void Utils::showInfo(const QString &message)
{
    showSnack(message, toolkit::SnackBarHost::Kind::Info);
}

void Utils::showNoInternetConnectionSnackbar()
{
    showError(toolkit::tr(QStringLiteral("noInternetConnection")));
}

QString Utils::parseHtmlString(const QString &html)
{
    // An empty input returns a null string without building a document. Example:
    // "&lt;b&gt;hi&lt;/b&gt;" gives "<b>hi</b>" after the first pass and "hi" after the second.
    if (html.isEmpty())
        return QString();
    // The first pass turns escaped markup into text; the second reads that text as HTML again.
    return htmlText(htmlText(html));
}

QString Utils::stripHtmlIfNeeded(const QString &text)
{
    // Example: "a<b>c</b>&amp;d" becomes "a c  d"; a "<" with no closing ">" stays, and an "&" is
    // matched up to the next ";" wherever that is.
    static const QRegularExpression re(QStringLiteral("<[^>]*>|&[^;]+;"));
    QString out = text;
    return out.replace(re, QStringLiteral(" "));
}

QString Utils::placePalotchkInString(const QString &text)
{
    QString out = text;
    // Each character is replaced in place in the copy; U+04C0 is one UTF-16 unit, so the length
    // stays the same.
    for (QChar &c : out) {
        if (c == QLatin1Char('l') || c == QLatin1Char('I') || c == QLatin1Char('|') || c == QLatin1Char('1'))
            c = QChar(0x04C0);
    }
    return out;
}

QString Utils::removeHttps(const QString &url)
{
    static const QString prefix = QStringLiteral("https://");
    return url.startsWith(prefix) ? url.mid(prefix.size()) : url;
}

QString TimeUtils::formatTimeAgo(const QDateTime &time)
{
    return formatTimeAgo(time, QDateTime::currentDateTime());
}

QString TimeUtils::formatTimeAgo(const QDateTime &time, const QDateTime &now)
{
    // Each unit is floored separately from the age in microseconds and the largest non-zero one
    // wins. Example: 90 minutes gives hours 1, so "1 h"; 59 seconds gives minutes 0, so "just
    // now".
    const qint64 us = time.msecsTo(now) * 1000;
    // Division truncates toward zero, so any time in the future is "just now".
    const qint64 days = us / (24LL * 3600 * 1000000);
    const qint64 hours = us / (3600LL * 1000000);
    const qint64 minutes = us / (60LL * 1000000);
    if (days > 0)
        return QStringLiteral("%1 d").arg(days);
    if (hours > 0)
        return QStringLiteral("%1 h").arg(hours);
    if (minutes < 1)
        return QStringLiteral("just now");
    return QStringLiteral("%1 min").arg(minutes);
}

} // namespace norvind::app
