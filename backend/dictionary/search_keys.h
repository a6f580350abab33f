// The keys the dictionary search matches on: the pure (markup-free) headword, lower-cased; its
// one-deletion variants for the similar-word index; and FTS5 phrase queries built from user text.
#pragma once

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

namespace norvind::backend::dictionary {

enum class HeadwordKind {
    Korven, // "word1" without tags and carets
    Selmir, // "word" without tags, carets, digits 1-9, parenthesised notes and white space
    Custom, // as Selmir
};

// The headword as the application shows it bare.
QString pureForm(HeadwordKind kind, const QString &headword);

// The lower-cased pure form: what word and similar searches compare, for headwords and terms alike.
QString searchKey(HeadwordKind kind, const QString &text);

// Keys longer than this take no part in similar-word search (they are phrases, not typos).
inline constexpr int kMaxSimilarKeyLength = 64;
// The largest edit distance a similar word may have: 1 for short keys, where a distance of 2
// would make nearly every short word similar, and 2 from kLongKeyLength characters on.
inline constexpr int kMaxSimilarDistance = 2;
inline constexpr int kLongKeyLength = 6;
int similarDistance(const QString &key);

// Hashes of a key for the similar-word index: of the whole key, and of every text made by deleting
// the code point at a position from it. Words within edit distance 1 of a key are exactly those
// equal to it, equal to one of its deletions, having it as one of their deletions, or sharing a
// deletion at the same position (a substitution); sharing a deletion at any position also covers
// transpositions and most other pairs at distance 2. The hashes are 32-bit, so that the index stays
// small: a collision only adds a candidate, which similarWordDistance() then turns away.
struct KeyHashes {
    std::int32_t whole = 0;
    std::vector<std::pair<std::int32_t, int>> deletions; // (hash, position)
};
// Empty deletions for an empty key or one longer than kMaxSimilarKeyLength + kMaxSimilarDistance.
KeyHashes keyHashes(const QString &key);

// The edit distance between a headword's key and a term's key when the key is one of the term's
// similar words, else -1. With `distance` 1 (similarDistance() of the term) the similar words are
// the keys within edit distance 1; with 2, those equal to the term, one deletion away either way, or
// sharing a deletion with it. A key longer than kMaxSimilarKeyLength is similar only when equal to
// the term or one of its deletions (the index holds no deletions of such keys).
int similarWordDistance(const std::u32string &key, const std::u32string &term, int distance);

// The key the ordered reads sort a table by, compared in code point order (as SQLite compares
// text): the text without markup tags, carets and stress marks, case ignored, letters in the order
// of the alphabet (а б в г д е ё ж … ю я) with the palochka as its own letter after я, and any
// other character before the letters in code point order; then lower case before capitals; then
// the raw text.
QString sortKey(const QString &text);

// An FTS5 query matching the text as one phrase of words; empty when the text holds no word
// character (such a text matches nothing).
QString ftsPhrase(const QString &text);

// The words of a text as the full-text indexes see them: markup tags become spaces (their names
// are not words) and stress marks (U+0300, U+0301) go, so that "сло́во" is found as "слово".
QString plainText(const QString &text);

} // namespace norvind::backend::dictionary
