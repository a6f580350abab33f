// Search keys of the dictionary database.
#include "search_keys.h"

#include <QRegularExpression>

#include <algorithm>

namespace norvind::backend::dictionary {

namespace {

std::int32_t fnv1a(const std::u32string &text, std::size_t skip)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i == skip)
            continue;
        std::uint32_t point = text[i];
        for (int byte = 0; byte < 4; ++byte) {
            hash ^= point & 0xFF;
            hash *= 1099511628211ull;
            point >>= 8;
        }
    }
    // Folded to 32 bits: SQLite stores such an integer in four bytes instead of eight.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(hash ^ (hash >> 32)));
}

// Whether the longer text (one code point longer) less one of its code points is the shorter.
bool isDeletion(const std::u32string &longer, const std::u32string &shorter)
{
    const auto [inShorter, inLonger] = std::mismatch(shorter.begin(), shorter.end(), longer.begin());
    return std::equal(inShorter, shorter.end(), inLonger + 1);
}

} // namespace

QString pureForm(HeadwordKind kind, const QString &headword)
{
    static const QRegularExpression korven(QStringLiteral("<[^>]*>|\\^"));
    static const QRegularExpression other(QStringLiteral("<[^>]*>|\\^|[1-9]|\\(.*?\\)|\\s"));
    QString pure = headword;
    return pure.remove(kind == HeadwordKind::Korven ? korven : other);
}

QString sortKey(const QString &text)
{
    // The letters in the alphabet's order, lower case; the palochka (U+04CF) is the last letter.
    static const QString alphabet = QStringLiteral("абвгдеёжзийклмнопрстуфхцчшщъыьэюя\u04CF");
    // Letters map into the private-use area, above every character a headword otherwise holds, so
    // that digits, punctuation and other scripts come before them. U+0001 ends each level: a
    // shorter text sorts before any longer one it begins.
    constexpr char16_t kFirstLetter = 0xE000;
    const QChar endOfLevel(0x0001);
    const QString pure = pureForm(HeadwordKind::Korven, text);
    QString letters;
    QString cases;
    letters.reserve(pure.size());
    cases.reserve(pure.size());
    for (const QChar c : pure) {
        if (c.category() == QChar::Other_Control || c == QChar(0x0300) || c == QChar(0x0301))
            continue;
        const QChar lower = c.toLower();
        const qsizetype letter = alphabet.indexOf(lower);
        letters.append(letter >= 0 ? QChar(char16_t(kFirstLetter + letter)) : lower);
        cases.append(lower == c ? u'0' : u'1');
    }
    return letters + endOfLevel + cases + endOfLevel + text;
}

QString searchKey(HeadwordKind kind, const QString &text)
{
    return pureForm(kind, text).toLower();
}

KeyHashes keyHashes(const QString &key)
{
    const std::u32string points = key.toStdU32String();
    KeyHashes hashes;
    hashes.whole = fnv1a(points, std::u32string::npos);
    if (points.empty()
        || points.size() > std::size_t(kMaxSimilarKeyLength) + std::size_t(kMaxSimilarDistance))
        return hashes;
    hashes.deletions.reserve(points.size());
    for (std::size_t i = 0; i < points.size(); ++i)
        hashes.deletions.emplace_back(fnv1a(points, i), int(i));
    return hashes;
}

int similarWordDistance(const std::u32string &key, const std::u32string &term, int distance)
{
    const std::size_t longest = std::size_t(kMaxSimilarKeyLength);
    if (key == term)
        return 0;
    if (key.size() + 1 == term.size())
        return isDeletion(term, key) ? 1 : -1;
    if (key.size() == term.size() + 1)
        return key.size() <= longest && isDeletion(key, term) ? 1 : -1;
    if (key.size() != term.size() || key.size() > longest)
        return -1;
    // Equal lengths: past the common prefix and suffix, one differing code point is a substitution;
    // a longer differing middle shares a deletion only by dropping its first code point from one
    // text and its last from the other (a shift by one, as in a transposition).
    const std::size_t prefix
        = std::size_t(std::mismatch(key.begin(), key.end(), term.begin()).first - key.begin());
    std::size_t suffix = 0;
    while (suffix < key.size() - prefix && key[key.size() - 1 - suffix] == term[term.size() - 1 - suffix])
        ++suffix;
    const std::size_t middle = key.size() - prefix - suffix;
    if (middle == 1)
        return 1;
    if (distance < 2)
        return -1;
    const auto k = key.begin() + std::ptrdiff_t(prefix);
    const auto t = term.begin() + std::ptrdiff_t(prefix);
    const auto m = std::ptrdiff_t(middle);
    return std::equal(k + 1, k + m, t) || std::equal(t + 1, t + m, k) ? 2 : -1;
}

int similarDistance(const QString &key)
{
    return key.toStdU32String().size() >= std::size_t(kLongKeyLength) ? kMaxSimilarDistance : 1;
}

QString ftsPhrase(const QString &term)
{
    const QString text = plainText(term);
    const bool hasWord = std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetterOrNumber(); });
    if (!hasWord)
        return {};
    QString quoted = text;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

QString plainText(const QString &text)
{
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    QString plain = text;
    plain.replace(tag, QStringLiteral(" "));
    plain.remove(QChar(0x0300));
    plain.remove(QChar(0x0301));
    return plain;
}

} // namespace norvind::backend::dictionary
