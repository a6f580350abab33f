// What the expression card and its details sheet show and do: the texts, and the saved flag, saving
// (favourite type 3) and sharing of a savable entry. Also the list model of expression entries.
#pragma once

#include "dictionnaries/widgets/record_list_model.h"
#include "dictionnaries/widgets/savable_entry.h"
#include "records/dictionary/expression.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace norvind::app {

class ExpressionEntry : public norvind::app::SavableEntry {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the expression lists")
    Q_PROPERTY(QString word READ word CONSTANT)
    Q_PROPERTY(QString cardTranslation READ cardTranslation CONSTANT)
public:
    explicit ExpressionEntry(ExpressionPtr expression, QObject *parent = nullptr);

    const ExpressionPtr &expression() const { return expression_; }
    QString word() const { return expression_->word; }
    QString cardTranslation() const;

    // The details sheet's parts in the interface language at the time of the call: tags as
    // { kind, text }, blocks as { number (0 for none), text, example ("" for none) }.
    Q_INVOKABLE QVariantList tags() const;
    Q_INVOKABLE QVariantList blocks() const;
    // Whether the machine-translation note follows the word in the interface language.
    Q_INVOKABLE bool showsTranslatedNote() const;
    QString shareText() const override;

protected:
    std::optional<QString> favouriteId() const override;

private:
    ExpressionPtr expression_;
};

class ExpressionListModel : public norvind::app::RecordListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the expression lists")
public:
    using RecordListModel::RecordListModel;

protected:
    QObject *makeEntry(const std::shared_ptr<void> &record) override;
};

} // namespace norvind::app
