// A dictionary candidate for a scanned object: a word, its Russian translation, and the score and
// label that found it. Two entries are equal when their ids are.
#pragma once

#include <QHash>
#include <QString>
#include <QVariantMap>
#include <functional>

namespace norvind::app {

struct DictEntry {
    qint64 id = 0;
    QString ru;
    QString che;
    double score = 0;
    QString matchedLabel;

    bool operator==(const DictEntry &other) const { return id == other.id; }
    // "score" is written as "relevanceScore".
    QVariantMap toJson() const;
    QString toString() const;
};

inline size_t qHash(const DictEntry &entry, size_t seed = 0)
{
    return ::qHash(entry.id, seed);
}

} // namespace norvind::app

template <> struct std::hash<norvind::app::DictEntry> {
    size_t operator()(const norvind::app::DictEntry &entry) const noexcept
    {
        return std::hash<qint64>()(entry.id);
    }
};
