#include "records/dictionary/abstract_word.h"

namespace norvind::app {

const QRegularExpression &Word::markupPattern()
{
    static const QRegularExpression re(QStringLiteral(R"(<[^>]*>|\^)"));
    return re;
}

const QRegularExpression &Word::markupNotesAndSpacePattern()
{
    // Spelled out so the dot and \s keep the meaning the stored data was written for: the dot stops
    // at any line terminator, and white space includes the Unicode spaces and the byte-order mark.
    static const QRegularExpression re(QStringLiteral(
        "<[^>]*>|\\^|[1-9]|\\([^\\n\\r\\x{2028}\\x{2029}]*?\\)"
        "|[\\t\\n\\x{0B}\\f\\r \\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}"
        "\\x{3000}\\x{FEFF}]"));
    return re;
}

} // namespace norvind::app
