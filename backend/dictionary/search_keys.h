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
// The largest edit distance a similar word may have.
inline constexpr int kMaxSimilarDistance = 2;

// Hashes of the key and of every text made by deleting one code point from it. Two keys share a
// hash when they are equal after at most one deletion from each, which covers every pair within
// edit distance 1 and transpositions and substitutions at distance 2. Collisions only add
// candidates, which the edit-distance check removes.
std::vector<std::int64_t> deletionHashes(const QString &key);

// An FTS5 query matching the text as one phrase of words; empty when the text holds no word
// character (such a text matches nothing).
QString ftsPhrase(const QString &text);

// The words of a text as the full-text indexes see them: markup tags become spaces (their names
// are not words) and stress marks (U+0300, U+0301) go, so that "сло́во" is found as "слово".
QString plainText(const QString &text);

} // namespace norvind::backend::dictionary
