// A phrasebook expression (table "ferhold_alarsh", or the expression of the day): the phrase, its
// translations in three languages, examples, synonyms and the saved flag with its listeners.
#pragma once

#include "models/change_notifier.h"

#include <QString>
#include <QVariantMap>
#include <memory>
#include <optional>

namespace norvind::app {

class Expression : public SavableRecord {
public:
    // None for an expression of the day whose document has no id: it is shown but cannot be saved.
    std::optional<qint64> id;
    QString word;
    std::optional<QString> translation;
    std::optional<QString> example;
    std::optional<QString> synonym;
    std::optional<QString> example2;
    std::optional<QString> translation2;
    std::optional<QString> translation3;
    std::optional<QString> translationFr;
    std::optional<QString> translationEn;
    std::optional<QString> translationFr2;
    std::optional<QString> translationEn2;
    std::optional<QString> translationFr3;
    std::optional<QString> translationEn3;
    std::optional<QString> antonym;
    std::optional<QString> example3;
    std::optional<QString> synonym2;

    Expression() = default;

    // From a row: the id rule, missing texts read as null (the phrase as the empty text), a present
    // non-text value fails with ModelError naming the column. Saved when among the favourites.
    static std::shared_ptr<Expression> fromSupabase(const QVariantMap &row);
    // From an expression-of-the-day document: "word" is required, "id" an integer when present;
    // "synonym2" is not read. Saved when it has an id among the favourites.
    static std::shared_ptr<Expression> fromJson(const QVariantMap &data);
    static bool isInFavourites(const QString &id);

    bool canBeSaved() const { return id.has_value(); }
    // The phrase with each palochka as "l" and the notes "(й, д, б)" and "(й, д, б.)" as a space.
    QString replaceSpecialCharacters() const;
};

using ExpressionPtr = std::shared_ptr<Expression>;

} // namespace norvind::app
