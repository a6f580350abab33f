// The similar-word answers worked out the plain way, for checking the indexed search against: every
// key of the table is compared with the term (equal, one deletion either way, or a shared deletion,
// at the same position below six characters), ranked by edit distance, a key as long as the term
// first, then key and id, and capped with distinct headwords first, as the dictionary functions
// promise. Used by the dictionary function tests and the dictionary benchmark.
#pragma once

#include <dictionary/dictionary_procedures.h>
#include <dictionary/dictionary_schema.h>
#include <dictionary/search_keys.h>
#include <supabase/sqlite_rows.h>
#include <text/edit_distance.h>

#include <QList>
#include <QString>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace norvind::testing {

class SimilarWordsReference {
public:
    // Reads every key of the table once.
    SimilarWordsReference(sqlite3 *db, const backend::dictionary::WordTable &table)
        : kind_(table.kind)
    {
        const supabase::Rows rows = supabase::queryRows(
            db, QStringLiteral("SELECT id, pure FROM %1_keys ORDER BY pure, id").arg(table.table));
        for (const supabase::Row &row : rows) {
            const QString pure = row.value(QStringLiteral("pure")).toString();
            if (keys_.empty() || keys_.back().pure != pure) {
                keys_.push_back({ pure, pure.toStdU32String(), {} });
                byLength_[keys_.back().points.size()].push_back(keys_.size() - 1);
            }
            keys_.back().ids.push_back(row.value(QStringLiteral("id")).toLongLong());
        }
    }

    // The ids the similar function of the table answers for the term, in its order.
    QList<qint64> ids(const QString &term) const
    {
        using namespace backend::dictionary;
        const QString key = searchKey(kind_, supabase::cleanedQueryText(term));
        if (key.isEmpty() || key.size() > kMaxSimilarKeyLength + kMaxSimilarDistance)
            return {};
        const std::u32string target = key.toStdU32String();
        const std::size_t n = target.size();
        const int distance = similarDistance(key);
        std::multimap<std::u32string, std::size_t> termDeletions;
        for (std::size_t i = 0; i < n; ++i)
            termDeletions.emplace(deletion(target, i), i);

        struct Ranked {
            int distance;
            std::size_t lengthDifference;
            QString pure;
            const Key *key;
        };
        std::vector<Ranked> ranked;
        for (std::size_t length = n > 0 ? n - 1 : 0; length <= n + 1; ++length) {
            const auto bucket = byLength_.find(length);
            if (bucket == byLength_.end())
                continue;
            for (const std::size_t index : bucket->second) {
                const Key &candidate = keys_[index];
                const std::u32string &k = candidate.points;
                const bool indexed = candidate.pure.size() <= kMaxSimilarKeyLength;
                bool similar = k == target || (length + 1 == n && termDeletions.count(k) > 0);
                for (std::size_t j = 0; !similar && indexed && j < k.size(); ++j) {
                    const std::u32string shorter = deletion(k, j);
                    if (shorter == target) {
                        similar = true;
                        break;
                    }
                    const auto [first, last] = termDeletions.equal_range(shorter);
                    for (auto it = first; it != last; ++it)
                        similar = similar || distance == 2 || it->second == j;
                }
                if (!similar)
                    continue;
                const int d = text::editDistance(k, target, distance);
                if (d <= distance)
                    ranked.push_back({ d, length > n ? length - n : n - length, candidate.pure, &candidate });
            }
        }
        std::sort(ranked.begin(), ranked.end(), [](const Ranked &a, const Ranked &b) {
            return std::tie(a.distance, a.lengthDifference, a.pure)
                < std::tie(b.distance, b.lengthDifference, b.pure);
        });
        const std::size_t limit = std::size_t(kSimilarLimit);
        if (ranked.size() > limit)
            ranked.resize(limit);

        // Distinct headwords first: the first entry of every kept key, then the second ones, ...
        std::vector<std::pair<std::size_t, qint64>> kept;
        const std::size_t perKey = ranked.empty() ? 0 : limit - (ranked.size() - 1);
        for (std::size_t occurrence = 0; occurrence < perKey && kept.size() < limit; ++occurrence) {
            for (std::size_t r = 0; r < ranked.size() && kept.size() < limit; ++r) {
                if (occurrence < ranked[r].key->ids.size())
                    kept.emplace_back(r, ranked[r].key->ids[occurrence]);
            }
        }
        std::sort(kept.begin(), kept.end());
        QList<qint64> ids;
        for (const auto &[rank, id] : kept)
            ids << id;
        return ids;
    }

private:
    struct Key {
        QString pure;
        std::u32string points;
        std::vector<qint64> ids; // ascending
    };

    static std::u32string deletion(const std::u32string &text, std::size_t position)
    {
        std::u32string shorter = text;
        shorter.erase(position, 1);
        return shorter;
    }

    backend::dictionary::HeadwordKind kind_;
    std::vector<Key> keys_; // in key order
    std::map<std::size_t, std::vector<std::size_t>> byLength_; // code points -> keys
};

} // namespace norvind::testing
