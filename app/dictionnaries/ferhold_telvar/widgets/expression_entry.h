// What the expression card and its details sheet show and do: the texts, the saved flag (following
// the expression's change notifications, so every view of it agrees), saving (favourite type 3) and
// sharing. Also the list model of expression entries.
#pragma once

#include "dictionnaries/ferhold_telvar/model/expression.h"
#include "dictionnaries/widgets/record_list_model.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace norvind::app {

class ExpressionEntry : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the expression lists")
    Q_PROPERTY(QString word READ word CONSTANT)
    Q_PROPERTY(QString cardTranslation READ cardTranslation CONSTANT)
    Q_PROPERTY(bool isSaved READ isSaved NOTIFY isSavedChanged)
    // An expression without an id (of the day) cannot be saved: no save chip.
    Q_PROPERTY(bool canBeSaved READ canBeSaved CONSTANT)
public:
    explicit ExpressionEntry(ExpressionPtr expression, QObject *parent = nullptr);

    const ExpressionPtr &expression() const { return expression_; }
    QString word() const { return expression_->word; }
    QString cardTranslation() const;
    bool isSaved() const { return expression_->isSaved; }
    bool canBeSaved() const { return expression_->canBeSaved(); }

    // The saved flag again from the user's favourites, as each drawing of a card does.
    Q_INVOKABLE void refreshSaved();
    // The details sheet's parts in the interface language at the time of the call: tags as
    // { kind, text }, blocks as { number (0 for none), text, example ("" for none) }.
    Q_INVOKABLE QVariantList tags() const;
    Q_INVOKABLE QVariantList blocks() const;
    // Whether the machine-translation note follows the word in the interface language.
    Q_INVOKABLE bool showsTranslatedNote() const;
    Q_INVOKABLE QString shareText() const;

    // Saves or, once the removal is confirmed, removes the favourite; false (and no change)
    // without a signed-in user with an e-mail address or without an id.
    Q_INVOKABLE bool save();
    Q_INVOKABLE bool remove();
    // The share sheet with the share text and the product site address.
    Q_INVOKABLE void share() const;

Q_SIGNALS:
    void isSavedChanged();

private:
    ExpressionPtr expression_;
    toolkit::Subscription sub_;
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
