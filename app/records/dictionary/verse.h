// A Quran passage found by the dictionary search: a plain value.
#pragma once

#include <QString>
#include <QVariantMap>
#include <optional>

namespace norvind::app {

struct Verse {
    QString text;
    std::optional<QString> reference;

    // From a "search_quran" row: "text" is required, "reference" text or missing; throws ModelError.
    static Verse fromSupabase(const QVariantMap &row);
    // Verses carry no listeners, so states holding them may compare them by value.
    bool operator==(const Verse &) const = default;
};

} // namespace norvind::app
