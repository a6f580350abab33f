// What the proverb card shows and does: the proverb, its translation in the interface language, the
// saved flag (following the proverb's change notifications, so every view of it agrees), saving
// (favourite type 4) and sharing. Also the list model of proverb entries.
#pragma once

#include "dictionnaries/proverbs_telvar/model/proverb.h"
#include "dictionnaries/widgets/record_list_model.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace norvind::app {

class ProverbEntry : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the proverb lists")
    Q_PROPERTY(QString kic READ kic CONSTANT)
    // In the interface language when the card is made; empty when the proverb has none.
    Q_PROPERTY(QString translation READ translation CONSTANT)
    Q_PROPERTY(bool isSaved READ isSaved NOTIFY isSavedChanged)
public:
    explicit ProverbEntry(ProverbPtr proverb, QObject *parent = nullptr);

    const ProverbPtr &proverb() const { return proverb_; }
    QString kic() const { return proverb_->kic; }
    QString translation() const;
    bool isSaved() const { return proverb_->isSaved; }

    // The saved flag again from the user's favourites, as each drawing of a card does.
    Q_INVOKABLE void refreshSaved();
    // The proverb, a blank line, the translation shown and another blank line; the site follows.
    Q_INVOKABLE QString shareText() const;
    // Saves or, once the removal is confirmed, removes the favourite; false (and no change)
    // without a signed-in user with an e-mail address.
    Q_INVOKABLE bool save();
    Q_INVOKABLE bool remove();
    // The share sheet with the share text and the product site address.
    Q_INVOKABLE void share() const;

Q_SIGNALS:
    void isSavedChanged();

private:
    ProverbPtr proverb_;
    toolkit::Subscription sub_;
};

class ProverbListModel : public norvind::app::RecordListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the proverb lists")
public:
    using RecordListModel::RecordListModel;

protected:
    QObject *makeEntry(const std::shared_ptr<void> &record) override;
};

} // namespace norvind::app
