// What the cards and sheets of a savable record (an expression, a proverb) share: the saved flag,
// following the record's change notifications so every view of it agrees; saving and, once the
// removal is confirmed, removing it through the shared favourite helper; sharing its text with the
// product site address.
#pragma once

#include "models/change_notifier.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

namespace norvind::app {

class SavableEntry : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Each kind of record has its entry.")
    Q_PROPERTY(bool isSaved READ isSaved NOTIFY isSavedChanged)
    // A record without an id (of the day) cannot be saved: no save chip.
    Q_PROPERTY(bool canBeSaved READ canBeSaved CONSTANT)
public:
    bool isSaved() const { return record_->isSaved; }
    bool canBeSaved() const { return favouriteId().has_value(); }

    // The saved flag again from the user's favourites, as each drawing of a card does.
    Q_INVOKABLE void refreshSaved();
    // False (and no change) without a signed-in user with an e-mail address or without an id.
    Q_INVOKABLE bool save();
    Q_INVOKABLE bool remove();
    // The share sheet with the share text and the product site address.
    Q_INVOKABLE void share() const;
    Q_INVOKABLE virtual QString shareText() const = 0;

Q_SIGNALS:
    void isSavedChanged();

protected:
    SavableEntry(std::shared_ptr<SavableRecord> record, int favouriteType, QObject *parent);
    // The id the favourites hold, none for a record that has no id.
    virtual std::optional<QString> favouriteId() const = 0;

private:
    std::shared_ptr<SavableRecord> record_;
    int favouriteType_;
    toolkit::Subscription sub_;
};

} // namespace norvind::app
