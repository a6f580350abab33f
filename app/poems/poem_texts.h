// How a poem's texts are shown, shared and stored: the stored text keeps its line breaks as the two
// characters backslash and "n"; the palochka is typed in many look-alike ways.
#pragma once

#include <QString>

namespace norvind::app::poem_texts {

// The list entry's two-line excerpt: every stored or real line break becomes one space.
QString listExcerpt(const QString &content);
// The details page's text: stored line breaks become real ones, and "Ӏ", "І", "|" and "1" become
// the lower-case palochka.
QString detailsText(const QString &content);
// The share sheet's text: title, a blank and the text, line breaks restored and every palochka
// look-alike written as the Latin "l", then a line inviting to the product site.
QString shareText(const QString &title, const QString &content, const QString &site);
// The text as a submission stores it: each line break as backslash and "n".
QString storedContent(const QString &typed);
// A duration as hours, minutes and seconds ("0:03:25"); empty for a negative value (not known).
QString durationText(qint64 milliseconds);

} // namespace norvind::app::poem_texts
