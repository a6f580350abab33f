// The headword of a word card as rich text: the dictionaries' markup interpreted, everything else
// shown as it is written.
#pragma once

#include <QString>

namespace norvind::app {

// The headword as rich text that Text.StyledText and Text.RichText both show the same:
// - "^" right after a vowel becomes that vowel's stress mark (U+0301); any other caret (at the start,
//   after a consonant, a space or a tag) is dropped, since it marks no stress;
// - "<sup>n</sup>" with n one or more digits becomes the superscript digits (StyledText has no
//   superscript tag);
// - "<b>…</b>" stays bold when it is closed;
// - every other character, another tag or an unclosed one included, is HTML-escaped and shown as
//   plain text.
QString headwordRichText(const QString &headword);

} // namespace norvind::app
